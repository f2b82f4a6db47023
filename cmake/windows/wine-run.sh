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
if [ "${1:-}" != "--display" ]; then
    exec wine "$@"
fi
shift
# wine's desktop lives on one display for the whole run (see run_windows_tests in build.sh); a
# window on another display that ends before the desktop does would leave it on a dead one.
if [ -n "${VORNIK_WINE_DISPLAY:-}" ]; then
    DISPLAY=$VORNIK_WINE_DISPLAY exec wine "$@"
fi
. "$(dirname "$0")/private-xvfb.sh"
start_private_xvfb
DISPLAY=$XVFB_DISPLAY wine "$@"
status=$?
kill "$XVFB_PID" 2>/dev/null
wait "$XVFB_PID" 2>/dev/null
exit $status
