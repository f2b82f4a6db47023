#!/usr/bin/env bash
# The rules of the Windows tests' runner (cmake/windows/wine-run.sh), with a stand-in for wine
# that runs a script in the program's place: what counts as passed, and what starts again.
set -uo pipefail
runner=$(cd "$(dirname "$0")/../../cmake/windows" && pwd)/wine-run.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/wine"
chmod +x "$work/bin/wine"
echo "$work/prefix" >"$work/windows-deps-prefix"

# program NAME BODY: a stand-in test program; each start is counted in NAME.starts.
program() {
    printf '#!/bin/sh\necho >>"%s/%s.starts"\n%s\n' "$work" "$1" "$2" >"$work/$1"
    chmod +x "$work/$1"
}
program passed-then-loader 'echo "[  PASSED  ] 3 tests."
echo "wine: ../elf/dl-fini.c:xx: _dl_fini: Assertion failed." >&2; exit 134'
program failed-then-loader 'echo "[  FAILED  ] 1 test"; echo "[  PASSED  ] 2 tests."
echo "_dl_fini: Assertion failed." >&2; exit 134'
program loader-before-passing 'echo "[ RUN      ] Suite.Case"
echo "_dl_fini: Assertion failed." >&2; exit 134'
program crashed-silently 'exit 139'
program lists-the-second-time '[ $(wc -l <"$0.starts") -ge 2 ] || exit 1; echo "Suite."; echo "  Case"'
program never-lists 'exit 1'

failed=0
# NAME ARGUMENT STATUS STARTS: what the runner ends with, and how often it started the program.
expect() {
    local got starts
    PATH="$work/bin:$PATH" "$runner" "$work" "$work/$1" $2 >"$work/$1.out" 2>"$work/$1.err"
    got=$?
    starts=$(wc -l <"$work/$1.starts")
    if [ "$got" != "$3" ] || [ "$starts" != "$4" ]; then
        echo "FAILED: $1 $2 ended with $got after $starts starts, not $3 after $4"
        cat "$work/$1.err"
        failed=1
    fi
}
expect passed-then-loader "" 0 1
expect failed-then-loader "" 134 1
expect loader-before-passing "" 134 1
# ctest's repeat starts a test again, not the runner.
expect crashed-silently "" 139 1
expect lists-the-second-time --gtest_list_tests 0 2
expect never-lists --gtest_list_tests 1 2

grep -q '^  Case$' "$work/lists-the-second-time.out" || { echo "FAILED: the listing was lost"; failed=1; }
grep -q '^\[  PASSED  \]' "$work/passed-then-loader.out" || { echo "FAILED: the output was lost"; failed=1; }
[ $failed -eq 0 ] && echo "wine runner: all cases pass"
exit $failed
