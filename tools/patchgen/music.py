"""The music: a minor-key groove in A that carries the game's beat.

One step of the main sequencer is an eighth note; a game beat is two steps and a bar eight.
Every part is clocked by the main sequencer's step pulse (the loops count it, the sixteenth and
triplet clocks restart on it, the envelopes take their lengths from the beat's ladder), so the
whole piece follows the beat as it speeds up. A new game restarts the patterns with the beat.
The game's seed reseeds the melody's ornaments at every new game.
"""

from patchtext import Patch

# The beat: fixed numbers the game's pace depends on.
BEAT_CENTRE = 13932
BEAT_SLOWEST = 100
SWING = 0.04875554809405006
SWING_SEED = 40692

# Aeolian scale; the chords' roots as scale degrees (i, VI, III, VII), one bar each.
SCALE = (2, 1, 2, 2, 1, 2, 2)
CHORDS = (0, -2, 2, -1)
BASS_INDEX = 7  # A2 at the bass's 55 Hz
LEAD_INDEX = 7  # A3 at the lead's 110 Hz

# Eight bars of melody, two rounds of the chords, in scale degrees above the chord's root;
# '.' is a rest.
MELODY = ("7 . 4 . 2 4 . 7",
          "4 . 2 . 4 5 4 .",
          "7 . 9 7 4 . 2 4",
          "2 . 4 . 6 . 7 .",
          "9 . 7 . . 4 7 9",
          "7 . 4 . 5 4 2 .",
          "4 . . 7 . 9 . 7",
          "6 4 2 . 4 . . .")

# Two bars of drums, one step per column: kick; snare; hats (each fires on both sixteenths of
# its step, 2 = accented); bass octave (1 the root, 2 one octave up); snare roll.
KICK = "x . . . x . . . x . . . x . x ."
SNARE = ". . x . . . x . . . x . . . x x"
HATS = "2 1 2 1 2 1 2 1 2 1 2 1 2 1 2 2"
OCTAVE = "1 2 1 2 1 2 1 2 1 2 1 2 1 1 2 2"
ROLL = ". . . . . . . . . . . . . . . x"


def cells(text):
    return text.split()


def loop_items(values):
    """Items with repeat counts that show values[s] on step s. The loops are reset on the
    restart's step, which they do not count, so step s is their s-th trigger; equal neighbours
    share an item with a larger count."""
    items = []
    for v in values:
        if items and items[-1][0] == v:
            items[-1][1] += 1
        else:
            items.append([v, 1])
    return items


def loop(p, trigger, rows, reset=None, fresh=False, freshCounts=None):
    """A loop whose items hold one value per row; rows are equally long lists of numbers.

    fresh: every item has value constants of its own, as a table of the pattern would;
    freshCounts: the same for the repeat counts (default: as fresh)."""
    if freshCounts is None:
        freshCounts = fresh
    width = len(rows)
    items = loop_items(list(zip(*rows)))
    slots = [trigger, None, reset]
    for values, count in items:
        slots += [p.k(v, fresh) for v in values]
        slots.append(None if count == 1 else p.k(count, freshCounts))
    return item_totals(p.op("Loop", *slots, nout=7 + width + len(items), uints=[width]),
                       len(items), sum(count for _, count in items))


def item_totals(loop, items, total):
    """Stores a loop's item count and total repeat count as its outputs 0 and 2. They survive a
    reset, and a loop that finds its total 0 resets instead of showing its first item."""
    loop.outs[0] = items
    loop.outs[2] = total
    return loop


def build():
    p = Patch("music")
    # A constant of its own for every parameter; the pattern tables and the scale share theirs.
    p.fresh = True
    left = p.op("Nop")
    right = p.op("Nop")
    clip = p.op("Clip", None, p.k(-1), p.k(1))
    wav = p.op("FileWav", clip, clip)
    left.set(0, wav[0])
    right.set(0, wav[1])
    # The ornaments' generator reads its seed when it is reset, and reading it computes the host
    # interface and the beat behind it. Graph preparation resets the operators in text order, so
    # this one comes first: everything it computes is reset after it.
    ornamentRand = p.op("SeqRand", ints=[5113, 5113, 2147483399])

    # The host interface: slot 0 the beat; outputs 0 (unused), 1 (restart), 2 (seed).
    inter = p.op("Inter", None, nout=3)
    restart = inter[1]

    # The beat generator.
    main = p.op("Step", None, None, p.k(2), restart)
    inter.set(0, main[2])
    pulse = main[1]
    # Pulses when the music is prepared and on every restart, and not again for a day: it resets
    # the loops, so a new game's beat falls on the music's beat whenever the restart comes. The
    # main sequencer sees the restart a sample late (it is computed inside the interface, which
    # the mixer computes first); the marker is reached through the swing loop inside the main
    # sequencer's own computation, so it sees the restart in the same sample.
    marker = p.op("Step", p.k(4e9), None, None, restart)
    patternStart = marker[1]
    pace = p.op("Accum", p.op("Mul", pulse, p.k(3)))
    nominal = p.op("Sub", p.k(BEAT_CENTRE), pace)
    slowest = p.op("Cmp", nominal, p.k(BEAT_SLOWEST), uints=[3])
    clear = p.op("Add", restart, slowest)
    pace.set(1, clear)
    # Outputs: quarter step, step, beat, two beats, four beats.
    ladder = p.op("Ladder", nominal, p.k(2), nout=5, uints=[1])
    sixteenth, step, beat, half, whole = (ladder[j] for j in range(5))
    swingRand = p.op("SeqRand", pulse, ints=[SWING_SEED, SWING_SEED, 2147483399])
    d = p.op("Mul", p.k(SWING), swingRand)
    # Two items of one step each: 1 - d, then 1 + d.
    swing = item_totals(p.op("Loop", pulse, None, patternStart, p.op("Sub", p.k(1), d), p.k(1),
                             p.op("Add", p.k(1), d), p.k(1), nout=7 + 1 + 2), 2, 2)
    main.set(0, p.op("Mul", step, swing[7]))

    # Clocks restarted by the step: sixteenths and a triplet roll.
    sixteenths = p.op("Step", sixteenth, None, None, pulse)
    triplets = p.op("Step", p.op("Mul", step, p.k(1 / 3)), None, None, pulse)
    # A section clock, restarted with a new game: four sections of four bars.
    sections = p.op("Step", p.op("Mul", whole, p.k(4)), None, p.k(4), restart)

    # Harmony: the chord loop and the scale, with one index each for bass and lead.
    chords = loop(p, pulse, [[c + BASS_INDEX for c in CHORDS for _ in range(8)]], patternStart)
    # A slow chaotic mood for the hats: the logistic map's three-cycle, one value per round of
    # the chords.
    mood = p.op("SeqLog", chords[6], p.k(3.83), p.k(0.41))
    melodyCells = [c for bar in MELODY for c in cells(bar)]
    degrees, gates, last = [], [], "0"
    for c in melodyCells:
        last = c if c != "." else last
        degrees.append(float(last) + LEAD_INDEX - BASS_INDEX)
        gates.append(0.0 if c == "." else 1.0)
    melody = loop(p, pulse, [degrees, gates], patternStart)
    leadTrigger = p.op("Mul", pulse, melody[8])
    # The chord loop holds the bass's scale index; the melody's degrees are relative to it.
    # Ornaments: now and then a neighbour note, from a generator the game's seed restarts.
    seed = p.op("Add", inter[2], p.k(7))
    # Before the graph has run, the sum reads as stored: the same seed as from an empty interface.
    seed.outs[0] = 7
    for slot, source in enumerate((leadTrigger, None, seed, clear)):
        ornamentRand.set(slot, source)
    chordRoot = chords[7]
    leadIndex = p.op("Add", chordRoot, p.op("MAD", ornamentRand, p.k(0.9), melody[7]))
    scale = p.op("Scale", None, chordRoot, leadIndex,
                 *[p.k(s, fresh=False) for s in SCALE],
                 nout=5, uints=[2])

    # Drums.
    kickRow = [1.0 if c == "x" else 0.0 for c in cells(KICK)]
    snareRow = [1.0 if c == "x" else 0.0 for c in cells(SNARE)]
    hatRow = [float(c) * 0.5 for c in cells(HATS)]
    octaveRow = [float(c) for c in cells(OCTAVE)]
    rollRow = [1.0 if c == "x" else 0.0 for c in cells(ROLL)]
    kicks = loop(p, pulse, [kickRow], patternStart)
    groove = loop(p, pulse, [snareRow, hatRow, octaveRow, rollRow], patternStart)
    noise = p.op("SeqRand", p.k(1), ints=[22222, 22222, 2147483399])
    snareNoise = p.op("SeqRand", p.k(1), ints=[31337, 31337, 2147483399])

    kickTrigger = p.op("Mul", pulse, kicks[7])
    kickPitch = p.op("Env2Exp", kickTrigger, p.k(2600), p.k(0), p.k(1), p.k(5))
    kickOsc = p.op("OscSin", p.op("MAD", kickPitch, p.k(110), p.k(44)), None, kickTrigger)
    kickEnv = p.op("Env2Exp", kickTrigger, step, p.k(0.004), p.k(1), p.k(3))
    kick = p.op("Mul", kickOsc, p.op("Mul", kickEnv, kickEnv))

    snareTrigger = p.op("Add", p.op("Mul", pulse, groove[7]), p.op("Mul", triplets[1], groove[10]))
    snareEnv = p.op("Env2Exp", snareTrigger, p.op("Div", step, p.k(1.6)), p.k(0.004), p.k(1),
                    p.k(5))
    snareBody = p.op("FltHighLow", snareNoise, p.k(2600), p.k(0.3))
    snare = p.op("Mul", snareBody, p.op("Mul", snareEnv, snareEnv))

    hatTrigger = p.op("Mul", sixteenths[1], groove[8])
    hatEnv = p.op("Env2Exp", hatTrigger, p.k(1400), p.k(0.002), p.k(1), p.k(6))
    hatNoise = p.op("FltHighLow", noise, p.k(7500), p.k(0.3), uints=[1])
    # The hats' level: the accent times the slow chaotic mood, with a little random wobble.
    wobble = p.op("SeqRand", sixteenths[1], p.k(0.6), ints=[777, 777, 2147483399])
    hatLevel = p.op("Mul", groove[8], p.op("MAD", wobble, p.k(0.3), mood))
    hat = p.op("Mul", p.op("Mul", hatNoise, hatEnv), hatLevel)

    drums = p.op("FltEq3", p.op("Add", p.op("Add", kick, snare), hat), p.k(160), p.k(4000),
                 p.k(1.5), p.k(1), p.k(1))

    # Bass: a saw bouncing between the root and its octave, a filter that opens on each note.
    bassFreq = p.op("Mul", p.op("Mul", scale[1], p.k(55)), groove[9])
    bassOsc = p.op("OscVar", bassFreq, uints=[2])
    bassEnv = p.op("Env2Exp", pulse, step, p.k(0.02), p.k(1), p.k(2.5))
    bassSweep = p.op("Env2Exp", pulse, p.op("Div", step, p.k(2)), p.k(0), p.k(1), p.k(4))
    bassFilter = p.op("FltHighLow", bassOsc, p.op("MAD", bassSweep, p.k(1400), p.k(260)),
                      p.k(0.45))
    bass = p.op("Mul", bassFilter, bassEnv)

    # Lead: a square through a low-pass that brightens over eight bars, then a short chorus.
    leadOsc = p.op("OscVar", p.op("Mul", scale[3], p.k(110)), uints=[1])
    leadEnv = p.op("Env2Exp", leadTrigger, half, p.k(0.01), p.k(1), p.k(3))
    leadSweep = p.op("Env2Exp", leadTrigger, beat, p.k(0), p.k(1), p.k(4))
    steps = p.op("Accum", pulse, clear)
    phrase = p.op("MathFmod", steps, p.k(64))
    brightness = p.op("MAD", phrase, p.k(30), p.k(700))
    span = p.op("Ladder", brightness, p.k(1.5), nout=3, uints=[1])
    leadCutoff = p.op("MAD", leadSweep, span[2], span[0])
    lead = p.op("Mul", p.op("FltHighLow", leadOsc, leadCutoff, p.k(0.2)), leadEnv)
    chorus = p.op("Chorus", lead, None, p.k(1100), p.k(0.29), p.k(0.63), p.k(1), nout=4)
    # Each section of four bars adds a little more of the chorus.
    doubled = p.op("Fader", lead, chorus[2],
                   p.op("Sub", p.op("Mul", sections[0], p.k(0.45)), p.k(0.9)))

    sends = p.op("Mix", doubled, p.k(0.6), snare, p.k(0.25), bass, p.k(0.1), nin=6)
    reverb = p.op("Reverb", sends[1], p.k(430), p.k(70000))

    mix = p.op("Mix", inter[0], None, doubled, p.k(0.2), bass, p.k(0.4), drums, p.k(0.5),
               reverb, p.k(0.2), nin=10)
    gain = p.op("Mul", mix[1], p.k(0.8))
    compress = p.op("Compress", gain, p.k(0.1), p.k(1.5), p.k(30), p.k(9000))
    clip.set(0, compress[0])
    return p


TARGET = {
    "Value": 104, "Mul": 24, "Env2Exp": 8, "Add": 7, "MAD": 6, "Step": 5, "SeqRand": 5,
    "Loop": 5, "FltHighLow": 4, "Sub": 3, "Nop": 2, "Mix": 2, "Ladder": 2, "OscVar": 2,
    "Accum": 2, "Div": 2, "Clip": 1, "FileWav": 1, "Inter": 1, "SeqLog": 1, "Scale": 1,
    "MathFmod": 1, "Cmp": 1, "Reverb": 1, "Chorus": 1, "Fader": 1, "OscSin": 1, "FltEq3": 1,
    "Compress": 1,
}


def check(p):
    counts = p.counts()
    problems = ["%s %d, not %d" % (c, counts.get(c, 0), n) for c, n in TARGET.items()
                if counts.get(c, 0) != n]
    problems += ["%s %d, not 0" % (c, n) for c, n in counts.items() if c not in TARGET]
    if problems or len(p.ops) != 196:
        raise SystemExit("music: %d operators; %s" % (len(p.ops), "; ".join(problems)))
    return p
