#!/usr/bin/env bash
# The voice-bank comparison: the engine renders the voice-bank patch for 60 s through
# vornik-patch, and the hand-written loop of the same work (built here with g++ -O2) renders
# the same 60 s; both run in turn, several times, and the best time of each gives the ratio,
# beside the median of the ratios of the single runs. Where the benchmarks are built, the patch's
# own work written as one loop (w1_fused, checked first against the engine sample by sample)
# runs in turn too: the least any evaluation that keeps every result can take.
#
# usage: bench/w1/w1-ratio.sh [BENCH_DIR] [RUNS]
#   BENCH_DIR  holds w1.txt and w1_reference.cpp (default: ../shared/bench beside the checkout)
#   RUNS       runs of each (default 5)
# Environment: VORNIK_PATCH, the tool (default: build/tools/vornik-patch); EVAL=plan or pull
# times that evaluation instead of the blocks; W1_FUSED, the fused loop (default:
# build/bench/w1/w1_fused, left out when missing).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
dir=${1:-$root/../shared/bench}
runs=${2:-5}
tool=${VORNIK_PATCH:-$root/build/tools/vornik-patch}
eval=${EVAL:-block}
fused=${W1_FUSED:-$root/build/bench/w1/w1_fused}

for f in "$dir/w1.txt" "$dir/w1_reference.cpp" "$tool"; do
    [ -e "$f" ] || { echo "w1-ratio: missing $f" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$root/bench/timing.sh"
g++ -O2 -o "$work/w1_reference" "$dir/w1_reference.cpp"
if [ -x "$fused" ]; then
    "$fused" "$dir/w1.txt" check 10
else
    echo "w1-ratio: no $fused (build with the benchmarks); timing the engine alone" >&2
    fused=""
fi

best_engine=""
best_reference=""
best_fused=""
ratios=()
fused_ratios=()
for ((k = 0; k < runs; ++k)); do
    e=$(seconds "$tool" render "$dir/w1.txt" -o "$work/engine.wav" --seconds 60 \
        --eval "$eval" 2>/dev/null)
    r=$(seconds "$work/w1_reference" "$work/reference.wav")
    best_engine=$(least "$best_engine" "$e")
    best_reference=$(least "$best_reference" "$r")
    ratios+=("$(ratio "$e" "$r" 3)")
    line="run $((k + 1)): engine ($eval) $e s, hand-written $r s"
    if [ -n "$fused" ]; then
        u=$(seconds "$fused" "$dir/w1.txt" render "$work/fused.wav")
        best_fused=$(least "$best_fused" "$u")
        fused_ratios+=("$(ratio "$u" "$r" 3)")
        line="$line, fused $u s"
    fi
    echo "$line"
done
echo "best: engine ($eval) $best_engine s, hand-written $best_reference s, ratio" \
    "$(ratio "$best_engine" "$best_reference" 2)"
# On a shared machine the two programs of one run see the same load: the median of the runs'
# own ratios is the steadier figure.
echo "median of the runs' ratios: $(printf '%s\n' "${ratios[@]}" | median)"
if [ -n "$fused" ]; then
    echo "fused loop: best $best_fused s, ratio $(ratio "$best_fused" "$best_reference" 2)," \
        "median of the runs' ratios $(printf '%s\n' "${fused_ratios[@]}" | median)"
fi
