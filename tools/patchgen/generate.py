#!/usr/bin/env python3
"""Writes the built-in patch texts data/patches/effect1.txt ... effect9.txt and music.txt from
the descriptions in effects.py and music.py. With --check it writes nothing and reports any
committed text that differs from what the descriptions give (exit status 1).

usage: tools/patchgen/generate.py [--check]
"""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import effects  # noqa: E402
import music  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

# Operator count and the classes each effect must hold besides its frame (taps, clip, output
# stage, system operator, stopping step, mixer or level multiplier), constants and pass-throughs.
EFFECT_ROWS = {
    1: (21, {"OscVar": 1, "Env2Exp": 1, "Mul": 2}),
    2: (38, {"OscCircle": 1, "Env2Exp": 1, "Env2Bzr": 1, "Scale": 1, "Reducer": 1, "Step": 1,
             "Add": 1, "Sub": 1, "Div": 1, "Mul": 3}),
    3: (76, {"OscApprox": 4, "Env2Exp": 6, "FltHighLow": 3, "SeqRand": 1, "Fader": 1, "MAD": 1,
             "Step": 1, "Mul": 8}),
    4: (28, {"OscCircle": 1, "Env2Exp": 1, "Loop": 1, "MAD": 1, "Step": 1, "Mul": 2}),
    5: (64, {"OscCircle": 1, "OscSin": 1, "Env2Exp": 1, "Env2Bzr": 1, "Delay": 1,
             "FltHighLow": 1, "Loop": 1, "Scale": 1, "MathNum": 1, "Fader": 1, "Step": 1,
             "Add": 1, "Sub": 2, "MAD": 2, "Mul": 10}),
    6: (24, {"OscCircle": 1, "Env2Exp": 1, "FltHighLow": 1, "Mul": 3}),
    7: (28, {"OscCircle": 1, "Env2Exp": 1, "Delay": 1, "MAD": 1, "Mul": 5}),
    8: (30, {"OscCircle": 1, "Env2Exp": 1, "Env1Exp": 1, "FltHighLow": 1, "MAD": 1, "Mul": 3}),
    9: (45, {"OscSin": 4, "Combiner": 1, "FltRes0": 1, "Env2Exp": 2, "Scale": 1, "Div": 1,
             "MAD": 1, "Mul": 5}),
}


def check_effect(number, patch):
    total, listed = EFFECT_ROWS[number]
    counts = patch.counts()
    frame = {"Nop": 2, "Clip": 1, "FileWav": 1, "Sys": 1, "Step": 1,
             ("Mul" if number in (6, 7, 8) else "Mix"): 1}
    problems = []
    if len(patch.ops) != total:
        problems.append("%d operators, not %d" % (len(patch.ops), total))
    for cls, n in counts.items():
        if cls in ("Value", "Nop") and cls not in listed:
            continue
        want = listed.get(cls, 0) + frame.get(cls, 0)
        if n != want:
            problems.append("%d %s, not %d" % (n, cls, want))
    for cls in listed:
        if cls not in counts:
            problems.append("no %s" % cls)
    if problems:
        raise SystemExit("effect%d: %s" % (number, "; ".join(problems)))


def main():
    check = sys.argv[1:] == ["--check"]
    if sys.argv[1:] and not check:
        raise SystemExit(__doc__.strip())
    texts = {}
    for number, build in enumerate(effects.EFFECTS, start=1):
        patch = build()
        check_effect(number, patch)
        texts["effect%d" % number] = patch.text()
    texts["music"] = music.check(music.build()).text()
    differ = []
    for name, text in texts.items():
        path = os.path.join(ROOT, "data", "patches", name + ".txt")
        if check:
            try:
                with open(path, encoding="ascii") as f:
                    same = f.read() == text
            except OSError:
                same = False
            if not same:
                differ.append(name)
        else:
            with open(path, "w", encoding="ascii", newline="\n") as f:
                f.write(text)
    if differ:
        print("differs from its description: " + " ".join(differ), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
