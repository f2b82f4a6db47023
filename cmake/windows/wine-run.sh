#!/bin/sh
# Runs a Windows program of the build under wine; CMake's emulator for the Windows tests:
#   wine-run.sh BUILD_DIR [--display] PROGRAM ARGS...
# The wine prefix is the build's own (BUILD_DIR/wine-prefix, or $VORNIK_WINEPREFIX); the DLLs
# are found where the dependencies were installed. --display runs it on the display of the wine
# desktop ($VORNIK_WINE_DISPLAY), else on a private Xvfb of its own.
build=$1
shift
prefix=$(cat "$build/windows-deps-prefix")
export WINEPREFIX="${VORNIK_WINEPREFIX:-$build/wine-prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEPATH="Z:$prefix/bin;Z:/usr/x86_64-w64-mingw32/lib"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# A test that wine failed to start runs again through ctest's repeat (see run_windows_tests in
# build.sh). The listing of a program's tests is made before ctest runs any, outside that repeat,
# and a failed one ends the whole run: a listing that ended in failure having printed nothing at
# all (wine, on a loaded machine, now and then fails to start a process) is made once more.
run() {
    out=$(mktemp) err=$(mktemp)
    "$@" >"$out" 2>"$err"
    status=$?
    if [ $status -ne 0 ] && [ "${3:-}" = --gtest_list_tests ] && [ ! -s "$out" ] && [ ! -s "$err" ]; then
        echo "wine-run: $2 ended with $status before it listed its tests; listing them again" >&2
        "$@" >"$out" 2>"$err"
        status=$?
    fi
    # wine's own loader now and then fails an assertion as the process ends, after every test has
    # passed and said so: the tests' result stands.
    if [ $status -ne 0 ] && grep -q '_dl_fini: Assertion' "$err" &&
        grep -q '^\[  PASSED  \]' "$out" && ! grep -q '^\[  FAILED  \]' "$out"; then
        echo "wine-run: $2 passed, then wine failed as it ended (status $status); counted as passed" >&2
        status=0
    fi
    cat "$out"
    cat "$err" >&2
    rm -f "$out" "$err"
    return $status
}

if [ "${1:-}" != "--display" ]; then
    run wine "$@"
    exit $?
fi
shift
# wine's desktop lives on one display for the whole run (see run_windows_tests in build.sh); a
# window on another display that ends before the desktop does would leave it on a dead one.
if [ -n "${VORNIK_WINE_DISPLAY:-}" ]; then
    export DISPLAY=$VORNIK_WINE_DISPLAY
    run wine "$@"
    exit $?
fi
. "$(dirname "$0")/private-xvfb.sh"
start_private_xvfb
export DISPLAY=$XVFB_DISPLAY
run wine "$@"
status=$?
kill "$XVFB_PID" 2>/dev/null
wait "$XVFB_PID" 2>/dev/null
exit $status
