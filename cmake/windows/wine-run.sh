#!/bin/sh
# Runs a Windows program of the build under wine; CMake's emulator for the Windows tests:
#   wine-run.sh BUILD_DIR [--display] PROGRAM ARGS...
# The wine prefix is the build's own (BUILD_DIR/wine-prefix, or $VORNIK_WINEPREFIX); the DLLs
# are found where the dependencies were installed. --display starts a private Xvfb for the run.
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
. "$(dirname "$0")/private-xvfb.sh"
start_private_xvfb
DISPLAY=$XVFB_DISPLAY wine "$@"
status=$?
kill "$XVFB_PID" 2>/dev/null
wait "$XVFB_PID" 2>/dev/null
exit $status
