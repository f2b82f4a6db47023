"""The nine sound effects after the given beat tick (effect 0), as operator graphs.

Every effect has the same frame: the two taps read a COpFileWav whose both slots read a COpClip
to -1 ... 1; a COpStep with a constant period stops the rendering through a COpSys. Effects 1-5
and 9 mix their sound through a COpMix that also carries the COpSys (adding 0); effects 6-8 feed
the COpSys into the oscillator's modulation slot and scale the sound with a COpMul.
"""

from patchtext import Patch


class Frame:
    def __init__(self, name, period):
        p = self.p = Patch(name)
        left = p.op("Nop")
        right = p.op("Nop")
        # The frame's own constants; the sound may share the period.
        self.clip = p.op("Clip", None, p.k(-1, fresh=True), p.k(1, fresh=True))
        wav = p.op("FileWav", self.clip, self.clip)
        left.set(0, wav[0])
        right.set(0, wav[1])
        self.sys = p.op("Sys")
        self.step = p.op("Step", p.k(period), None, p.k(1, fresh=True))
        self.sys.set(1, self.step[2])
        # The step's start pulse on the first tick starts the sound.
        self.start = self.step[1]

    def mix(self, *pairs):
        """The sound through a mixer: pairs of (signal, level)."""
        slots = [self.sys[6], None]
        for signal, level in pairs:
            slots += [signal, self.p.k(level) if isinstance(level, (int, float)) else level]
        self.clip.set(0, self.p.op("Mix", *slots)[1])

    def scaled(self, signal, level):
        """The sound times a level; the caller has put the COpSys into an oscillator."""
        self.clip.set(0, self.p.op("Mul", signal, self.p.k(level)))


def env2(p, cls, trigger, duration, attack, c1, c2, fresh=False):
    """A two-segment envelope; fresh gives it constants of its own."""
    return p.op(cls, trigger, *(p.k(v, fresh) for v in (duration, attack, c1, c2)))


def effect1():
    """A short steer blip: a sine whose phase is pushed by its own envelope, a small chirp."""
    f = Frame("effect1", 8306)
    p = f.p
    osc = p.op("OscVar", p.k(740))
    env = env2(p, "Env2Exp", f.start, 3400, 0.04, 2, 4)
    osc.set(1, env)
    shaped = p.op("Mul", env, env)
    f.mix((p.op("Mul", osc, shaped), 0.5))
    return p


def effect2():
    """A bright confirmation chime: five plucked notes up a major chord, with a little grit."""
    f = Frame("effect2", 35971)
    p = f.p
    notes = p.op("Step", p.k(7200), None, p.k(5))
    degree = p.op("Add", notes[0], p.k(3))
    scale = p.op("Scale", None, degree, p.k(4), p.k(3), p.k(5), nout=3)
    freq = p.op("Mul", scale[1], p.k(261.63))
    osc = p.op("OscCircle", freq, uints=[2])
    # Each note rings a little longer than its step; the next note cuts it.
    length = p.op("Div", p.k(7200, fresh=True), p.k(0.6))
    pluck = p.op("Env2Exp", notes[1], length, p.k(0.01), p.k(1), p.k(4))
    whole = env2(p, "Env2Bzr", f.start, 35971, 0.02, 1, 0.15, fresh=True)
    note = p.op("Mul", osc, pluck)
    voice = p.op("Mul", note, whole)
    crushed = p.op("Reducer", voice, p.k(0.0625))
    # The quantisation error alone is a bright buzz that follows the notes.
    sparkle = p.op("Sub", voice, crushed)
    f.mix((voice, 0.6), (sparkle, 0.3))
    return p


def effect3():
    """A dull knock: a low filtered thump of coarse noise and four falling wooden tones."""
    f = Frame("effect3", 12460)
    p = f.p
    start = p.op("Nop", f.start)
    # Noise drawn every fourth sample, low-passed twice: a dark rumble.
    clock = p.op("Step", p.k(4))
    noise = p.op("SeqRand", clock[1], ints=[9137, 9137, 2147483399])
    dark = p.op("FltHighLow", noise, p.k(900), p.k(0.1))
    darker = p.op("FltHighLow", dark, p.k(500), p.k(0.2))
    noiseEnv = env2(p, "Env2Exp", start, 2600, 0.01, 1, 6, fresh=True)
    thump = p.op("Mul", darker, noiseEnv)
    # The pitch of the body falls from 190 Hz to 70 Hz at the start of the knock.
    pitchEnv = env2(p, "Env2Exp", start, 3000, 0, 1, 5)
    pitch = p.op("MAD", pitchEnv, p.k(120), p.k(70))
    tones = []
    for ratio, waveform, terms, duration, decay in ((1, 0, 4, 7000, 5), (1.5, 1, 6, 4200, 5),
                                                     (2.76, 1, 6, 2200, 6), (0.5, 1, 4, 11000, 4)):
        freq = pitch if ratio == 1 else p.op("Mul", pitch, p.k(ratio))
        osc = p.op("OscApprox", freq, uints=[waveform, terms])
        env = env2(p, "Env2Exp", start, duration, 0.005, 1, decay, fresh=True)
        tones.append(p.op("Mul", osc, env))
    body = p.op("FltHighLow", tones[0], p.k(600), p.k(0.3))
    knock = p.op("Fader", thump, body, p.k(0.1))
    f.mix((knock, 0.47), (tones[1], 0.3), (tones[2], 0.12), (tones[3], 0.45))
    return p


def effect4():
    """A falling, sad phrase: four soft notes down a minor line, each sagging as it fades."""
    f = Frame("effect4", 92442)
    p = f.p
    notes = p.op("Step", p.k(23200))
    slots = [notes[2], None, None]
    for hz in (392.0, 349.23, 311.13, 293.66):
        slots += [p.k(hz), None]
    line = p.op("Loop", *slots, nout=7 + 1 + 4)
    # The item count and total are stored: the first note sounds from the first tick.
    line.outs[0] = line.outs[2] = 4
    env = env2(p, "Env2Exp", notes[1], 30000, 0.05, 4, 4)
    freq = p.op("MAD", env, p.k(9), line[7])
    osc = p.op("OscCircle", freq, uints=[1])
    fade = p.op("Mul", env, env)
    f.mix((p.op("Mul", osc, fade), 0.6))
    return p


def effect5():
    """A longer phrase with echoes: a rising pentatonic line of bell tones and dotted echoes."""
    f = Frame("effect5", 126294)
    p = f.p
    notes = p.op("Step", p.k(10524.5))
    slots = [notes[2], None, None]
    for degree in (0, 2, 3, 5, 4, 5, 7, 10):
        slots += [p.k(degree, fresh=True), None]
    line = p.op("Loop", *slots, nout=7 + 1 + 8)
    line.outs[0] = line.outs[2] = 8
    degree = p.op("MathNum", p.op("Add", line[7], p.k(5)), uints=[1])
    scale = p.op("Scale", None, degree, p.k(2), p.k(2), p.k(3), p.k(2), p.k(3), nout=3)
    freq = p.op("MAD", scale[1], p.k(130.81), p.k(0.7))
    circle = p.op("OscCircle", freq, uints=[2])
    sine = p.op("OscSin", p.op("Mul", freq, p.k(2)))
    env = env2(p, "Env2Exp", notes[1], 9000, 0.03, 1, 3)
    env2x = p.op("Mul", env, env)
    env3x = p.op("Mul", env2x, env)
    # The timbre moves from the octave sine at the onset to the round wave as a note fades.
    position = p.op("Sub", p.op("Mul", env, p.k(2)), p.k(1))
    tone = p.op("Fader", p.op("Mul", circle, env), p.op("Mul", sine, env3x), position)
    # The phrase gate closes after the eighth note; the echoes ring on.
    gate = env2(p, "Env2Bzr", f.start, 86000, 0.01, 1, 1, fresh=True)
    voice = p.op("Mul", tone, p.op("Mul", gate, gate))
    delay = p.op("Delay", None, p.k(15787))
    cutoff = p.op("Sub", p.k(5500), p.op("Mul", gate, p.k(3000)))
    wet = p.op("FltHighLow", delay, cutoff, p.k(0.1))
    delay.set(0, p.op("MAD", wet, p.k(0.5), p.op("Mul", voice, p.k(0.7))))
    f.mix((voice, 0.5), (wet, 0.45))
    return p


def effect6():
    """A short high ping: a round wave squared (an octave up, 2.6 kHz), high-passed, fast decay."""
    f = Frame("effect6", 6747.456603735656)
    p = f.p
    osc = p.op("OscCircle", p.k(1318.5), f.sys[6], uints=[2])
    env = p.op("Env2Exp", f.start, p.k(6747.456603735656), p.k(0.004), p.k(1), p.k(6))
    sharp = p.op("Mul", env, env)
    ping = p.op("Mul", p.op("Mul", osc, osc), sharp)
    f.scaled(p.op("FltHighLow", ping, p.k(900), p.k(0.2), uints=[1]), 0.8)
    return p


def effect7():
    """A rising call with echoes: a whistle gliding up with its swell, repeated six times."""
    f = Frame("effect7", 74346)
    p = f.p
    env = env2(p, "Env2Exp", f.start, 15000, 0.7, -2.5, 4)
    root = p.op("Mul", env, p.k(31))
    osc = p.op("OscCircle", p.op("Mul", root, root), f.sys[6], uints=[3])
    swell = p.op("Mul", p.op("Mul", env, env), env)
    call = p.op("Mul", osc, swell)
    echo = p.op("Delay", None, p.k(12391))
    loop = p.op("MAD", echo, p.k(0.45), call)
    echo.set(0, loop)
    f.scaled(loop, 0.75)
    return p


def effect8():
    """A tiny tick: a few milliseconds of a high round wave dropping in pitch, high-passed."""
    f = Frame("effect8", 6500.315248289095)
    p = f.p
    # The system's start pulse, not the step's: the step pulses again in the last frame, where
    # the envelope, which has no attack, would restart at full level and end the sound on a click.
    start = f.sys[2]
    drop = p.op("Env1Exp", start, p.k(900), p.k(1), p.k(0), p.k(4))
    freq = p.op("MAD", drop, p.k(2500), p.k(1200))
    osc = p.op("OscCircle", freq, f.sys[6], uints=[1])
    env = p.op("Env2Exp", start, p.k(700), p.k(0), p.k(0), p.k(5))
    sq = p.op("Mul", env, env)
    tick = p.op("Mul", osc, p.op("Mul", sq, sq))
    f.scaled(p.op("FltHighLow", tick, p.k(1500), p.k(0.2), uints=[1]), 0.7)
    return p


def effect9():
    """A bright four-partial chord: C6 E6 G6 C7 in sines through a resonant filter that closes."""
    f = Frame("effect9", 9069)
    p = f.p
    # The major scale; the index 2 shares the first step of 2.
    intervals = [p.k(s, fresh=k in (1, 3, 4, 5, 6)) for k, s in enumerate((2, 2, 1, 2, 2, 2, 1))]
    scale = p.op("Scale", None, p.k(0), p.k(2), p.k(4), p.k(7), *intervals, nout=9, uints=[4])
    partials = []
    for k in range(4):
        freq = p.op("Mul", scale[1 + 2 * k], p.k(1046.5))
        partials.append(p.op("OscSin", freq))
    chord = p.op("Div", p.op("Combiner", *partials)[1], p.k(4))
    sweep = env2(p, "Env2Exp", f.start, 7000, 0, 1, 3)
    cutoff = p.op("MAD", sweep, p.k(5000), p.k(1400))
    bright = p.op("FltRes0", chord, cutoff, p.k(0.4))
    env = env2(p, "Env2Exp", f.start, 9069, 0.01, 1, 4)
    f.mix((p.op("Mul", bright, env), 0.9))
    return p


EFFECTS = [effect1, effect2, effect3, effect4, effect5, effect6, effect7, effect8, effect9]
