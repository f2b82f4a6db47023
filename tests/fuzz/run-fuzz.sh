#!/usr/bin/env bash
# Random runs of the fuzzers, each from a fresh corpus that starts from the committed seeds:
#   tests/fuzz/run-fuzz.sh BUILD_DIR [SECONDS_PER_FUZZER]
# BUILD_DIR is a tree configured with VORNIK_FUZZ=ON (build-fuzz from ./build.sh test). The
# seed folders are only read. An input that fails is kept in BUILD_DIR/fuzz-artifacts/ and named
# in the message; the status is then non-zero.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: tests/fuzz/run-fuzz.sh BUILD_DIR [SECONDS_PER_FUZZER]" >&2
    exit 2
fi
build=$1
seconds=${2:-60}
case $seconds in '' | *[!0-9]*) echo "run-fuzz.sh: seconds must be a whole number" >&2; exit 2 ;; esac
seeds="$(cd "$(dirname "$0")" && pwd)/corpus"
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

status=0
# fuzzer, seed folder, longest input
for target in "fuzz_patch_load patch 8192" "fuzz_midi_load midi 4096" "fuzz_record_parse record 8192"; do
    read -r fuzzer corpus maxlen <<<"$target"
    binary="$build/tests/fuzz/$fuzzer"
    if [ ! -x "$binary" ]; then
        echo "run-fuzz.sh: $binary is missing (configure $build with -DVORNIK_FUZZ=ON)" >&2
        exit 2
    fi
    mkdir -p "$scratch/$corpus"
    echo "run-fuzz.sh: $fuzzer for ${seconds}s"
    if ! "$binary" -max_total_time="$seconds" -max_len="$maxlen" -rss_limit_mb=2048 \
        -artifact_prefix="$artifacts/$fuzzer-" -print_final_stats=1 \
        "$scratch/$corpus" "$seeds/$corpus" >"$scratch/$fuzzer.log" 2>&1; then
        tail -n 40 "$scratch/$fuzzer.log" >&2
        echo "run-fuzz.sh: $fuzzer failed; the input is in $artifacts/" >&2
        status=1
    else
        grep -E '^stat::number_of_executed_units' "$scratch/$fuzzer.log" || true
    fi
done
exit $status
