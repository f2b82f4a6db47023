#!/usr/bin/env bash
# How many times faster than real time the built-in music renders: vornik-patch renders 60 s of
# it, several times, and the best time gives the factor. Given a second tool (an older build),
# both run in turn, each run checked to give the same samples, and the factor of each is shown
# beside the median of the runs' own speed-ups.
#
# usage: bench/music/music-speed.sh [RUNS] [OTHER_TOOL]
#   RUNS        runs of each (default 5)
#   OTHER_TOOL  a vornik-patch to compare with, run in turn with this one
# Environment: VORNIK_PATCH, the tool (default: build/tools/vornik-patch); EVAL=plan or pull
# times that evaluation instead of the blocks (the other tool's default is kept); CORE, a core
# to pin both to (taskset).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-5}
other=${2:-}
tool=${VORNIK_PATCH:-$root/build/tools/vornik-patch}
eval=${EVAL:-block}
pin=()
[ -n "${CORE:-}" ] && pin=(taskset -c "$CORE")

for f in "$tool" ${other:+"$other"}; do
    [ -x "$f" ] || { echo "music-speed: missing $f" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$root/bench/timing.sh"

best=""
best_other=""
speedups=()
for ((k = 0; k < runs; ++k)); do
    t=$(seconds "${pin[@]}" "$tool" render builtin:music -o "$work/music.wav" --seconds 60 \
        --eval "$eval" 2>/dev/null)
    best=$(least "$best" "$t")
    line="run $((k + 1)): $t s ($(ratio 60 "$t" 1) times real time)"
    if [ -n "$other" ]; then
        o=$(seconds "${pin[@]}" "$other" render builtin:music -o "$work/other.wav" --seconds 60 \
            2>/dev/null)
        best_other=$(least "$best_other" "$o")
        # Compared whole: the sample data and the header, which holds no time in 16-bit PCM.
        cmp -s "$work/music.wav" "$work/other.wav" ||
            { echo "music-speed: the two tools render different music" >&2; exit 1; }
        speedups+=("$(ratio "$o" "$t" 3)")
        line="$line, other $o s"
    fi
    echo "$line"
done
echo "best: $best s for 60 s, $(ratio 60 "$best" 1) times real time"
if [ -n "$other" ]; then
    echo "other: best $best_other s, $(ratio 60 "$best_other" 1) times real time;" \
        "speed-up $(ratio "$best_other" "$best" 2), median of the runs' own" \
        "$(printf '%s\n' "${speedups[@]}" | median)"
fi
