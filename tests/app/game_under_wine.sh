#!/usr/bin/env bash
# The Windows game started under wine as a player starts it: the name prompt takes a typed name
# and Return, the menu follows (the name is saved in the roaming AppData), Down to "Quit" and
# Return end it with status 0.
#   game_under_wine.sh BUILD_DIR
set -uo pipefail
build=$1
prefix=$(cat "$build/windows-deps-prefix")
export WINEPREFIX="${VORNIK_WINEPREFIX:-$build/wine-prefix}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH="Z:$prefix/bin;Z:/usr/x86_64-w64-mingw32/lib"

fail() {
    echo "game_under_wine: $*" >&2
    exit 1
}

# The game's text font, as a Windows installation has it.
fonts=$WINEPREFIX/drive_c/windows/Fonts
mkdir -p "$fonts"
[ -f "$fonts/arial.ttf" ] || cp /usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf \
    "$fonts/arial.ttf"
# No settings of an earlier run, whichever user folder they are in: the name must come from this
# run's prompt.
find "$WINEPREFIX/drive_c/users" -path '*/AppData/Roaming/vornik/settings' -delete 2>/dev/null

# wine shows windows on the display of its desktop, which ./build.sh windows-test starts and
# names in VORNIK_WINE_DISPLAY; alone, the test starts a display of its own.
xvfb=""
if [ -n "${VORNIK_WINE_DISPLAY:-}" ]; then
    export DISPLAY=$VORNIK_WINE_DISPLAY
else
    source "$(dirname "$0")/../../cmake/windows/private-xvfb.sh"
    start_private_xvfb
    xvfb=$XVFB_PID
    export DISPLAY=$XVFB_DISPLAY
fi
trap 'kill $game $xvfb 2>/dev/null' EXIT

log=$(mktemp)
wine "$build/app/vornik.exe" 2>"$log" &
game=$!

window=""
for _ in $(seq 1 100); do
    window=$(xdotool search --name '^vornik$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 $game 2>/dev/null || fail "the game ended before its window opened: $(cat "$log")"
    sleep 0.2
done
[ -n "$window" ] || fail "no window within 20 s"
# The game says that it found no settings once it has read them, before the prompt shows.
for _ in $(seq 1 100); do
    grep -q "no settings in" "$log" && break
    sleep 0.2
done
grep -q "no settings in" "$log" || fail "the game never read its settings: $(cat "$log")"
sleep 1
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool type --delay 80 "Wine7"
xdotool key --delay 80 Return
# The confirmed name is saved when the menu takes over.
for _ in $(seq 1 50); do
    found=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Roaming/vornik/settings' 2>/dev/null |
        head -n 1)
    [ -n "$found" ] && grep -q '^name=Wine7' "$found" && break
    sleep 0.2
done
[ -n "$found" ] && grep -q '^name=Wine7' "$found" ||
    fail "the name did not reach the settings under AppData\\Roaming: $(cat "$log")"
# Down four times from "New Game" is "Quit". On a loaded machine a key can come before the game
# is ready for it: then Escape (a game or the table back to the menu, which starts at "New
# Game" again) and once more, at most three times.
for attempt in 1 2 3; do
    sleep 1.5
    [ "$attempt" -gt 1 ] && xdotool key --delay 250 Escape Escape
    xdotool key --delay 250 Down Down Down Down Return
    for _ in $(seq 1 40); do
        kill -0 $game 2>/dev/null || break 2
        sleep 0.2
    done
done
if kill -0 $game 2>/dev/null; then
    xwd -root -silent >"$build/game_under_wine.xwd" 2>/dev/null
    fail "\"Quit\" did not end the game (the screen: $build/game_under_wine.xwd; focus:" \
        "$(xdotool getwindowfocus getwindowname 2>&1)): $(cat "$log")"
fi
wait $game
status=$?
[ $status -eq 0 ] || fail "the game ended with status $status: $(cat "$log")"
log_file=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Local/vornik/vornik.log' | head -n 1)
[ -n "$log_file" ] || fail "no vornik.log under AppData\\Local"
echo "game_under_wine: name prompt, menu and Quit as expected; the log holds:"
cat "$log_file"
