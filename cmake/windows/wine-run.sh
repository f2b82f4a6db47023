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
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r number <"$fifo"
rm -f "$fifo"
DISPLAY=:$number wine "$@"
status=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit $status
