#!/usr/bin/env bash
# The Windows game played under wine as a player plays it, against the Windows highscore service
# on 127.0.0.1: the name prompt takes a typed name and Return, the menu follows (the name is saved
# in the roaming AppData), "New Game" starts a game that moves with the music's beat, the player
# steers until a game with a score ends, the service plays the game's record again and stores the
# score, the game shows the table it answered (F2 takes it down in OUT\ beside the game), Escape
# leads back to the menu, and "Quit" ends the game with status 0. First, the service's help names
# the Windows folder of its database.
#   game_under_wine.sh BUILD_DIR
set -uo pipefail
build=$1
prefix=$(cat "$build/windows-deps-prefix")
export WINEPREFIX="${VORNIK_WINEPREFIX:-$build/wine-prefix}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH="Z:$prefix/bin;Z:/usr/x86_64-w64-mingw32/lib"

work=$(mktemp -d)
game=""
service=""
xvfb=""
trap 'kill $game $service $xvfb 2>/dev/null; rm -rf "$work"' EXIT

fail() {
    echo "game_under_wine: $*" >&2
    [ -f "$work/game.log" ] && sed 's/^/  game: /' "$work/game.log" >&2
    [ -f "$work/service.log" ] && sed 's/^/  service: /' "$work/service.log" >&2
    exit 1
}

# wait_for SECONDS WHAT COMMAND...: polls COMMAND until it succeeds; fails the test after SECONDS,
# or at once when the game has ended.
wait_for() {
    local seconds=$1 what=$2
    shift 2
    local end=$((SECONDS + seconds))
    until "$@"; do
        [ -n "$game" ] && ! kill -0 "$game" 2>/dev/null && fail "the game ended before $what"
        [ $SECONDS -ge $end ] && fail "no $what within $seconds s"
        sleep 0.2
    done
}

settings_file() {
    find "$WINEPREFIX/drive_c/users" -path '*/AppData/Roaming/vornik/settings' 2>/dev/null |
        head -n 1
}
name_saved() {
    local found
    found=$(settings_file)
    [ -n "$found" ] && grep -q '^name=Wine7$' "$found"
}
listening() { grep -qs 'listening on 127.0.0.1:' "$work/service.log"; }
# wine makes the game's X window again when the GL context takes it over: the one shown is the
# one to find.
window_open() {
    window=$(xdotool search --onlyvisible --name '^vornik$' 2>/dev/null | tail -n 1)
    [ -n "$window" ]
}
settings_read() { grep -q "no settings in" "$work/game.log"; }
screenshot_taken() { compgen -G "$work/OUT/vornik_*.bmp" >/dev/null; }
focus() {
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] && return 0
    xdotool getwindowname "$window" >/dev/null 2>&1 || window_open
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window" 2>/dev/null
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
if [ -n "${VORNIK_WINE_DISPLAY:-}" ]; then
    export DISPLAY=$VORNIK_WINE_DISPLAY
else
    source "$(dirname "$0")/../../cmake/windows/private-xvfb.sh"
    start_private_xvfb
    xvfb=$XVFB_PID
    export DISPLAY=$XVFB_DISPLAY
fi

# The service's help names its default database where Windows keeps it.
help=$(wine "$build/server/vornik-scored.exe" --help 2>&1)
grep -qF '%LOCALAPPDATA%\vornik\highscore.sqlite)' <<<"$help" && ! grep -q 'XDG\|~/' <<<"$help" ||
    fail "vornik-scored --help does not name the Windows folder: $help"

# The service on a free port, its database in this run's folder; it keeps only the scores whose
# record plays again, so a stored score is a game that moved with the music's beat.
wine "$build/server/vornik-scored.exe" --port 0 --db "Z:$work/scores.sqlite" --verified-only \
    >"$work/service.log" 2>&1 &
service=$!
wait_for 60 "service listening" listening
port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/service.log")

# The game runs in the folder of this run, where its screenshots go.
(cd "$work" && VORNIK_HIGHSCORE_URL=http://127.0.0.1:$port exec wine "$build/app/vornik.exe") \
    2>"$work/game.log" &
game=$!
window=""
wait_for 60 "game window" window_open
# The game says that it found no settings once it has read them, before the prompt shows.
wait_for 60 "reading of the settings" settings_read
sleep 1
focus
# A key that comes before the game is ready for it is lost: then the prompt is emptied and the
# name typed again, at most three times.
for attempt in 1 2 3; do
    [ "$attempt" -gt 1 ] && xdotool key --delay 80 BackSpace BackSpace BackSpace BackSpace \
        BackSpace BackSpace BackSpace BackSpace
    xdotool type --delay 80 "Wine7"
    xdotool key --delay 80 Return
    # The confirmed name is saved when the menu takes over.
    for _ in $(seq 1 50); do
        name_saved && break 2
        sleep 0.2
    done
    focus
done
name_saved || fail "the name did not reach the settings under AppData\\Roaming"

# Return on "New Game", then steering blind: left a little longer than right, over and over,
# never in step with the beat, which is how loops close sooner or later. In the menu left and
# right move between "New Game" and "Quit" and back, so the Return that ends each round starts
# the game if the first one came too early, and does nothing in a game. The service's log has
# the game's record once a game with a score has ended; a key then would leave the table (which
# takes none in its first second).
sleep 1.5
submitted() { grep -q ' /record submit ' "$work/service.log"; }
end=$((SECONDS + 540))
until submitted; do
    kill -0 "$game" 2>/dev/null || fail "the game ended while it was played"
    [ $SECONDS -ge $end ] && fail "no game with a score ended within 540 s"
    focus
    xdotool key Return
    xdotool key Left
    sleep 0.6
    submitted && break
    xdotool key Right
    sleep 0.3
done
grep -q ' POST /record submit 200 ' "$work/service.log" ||
    fail "the service did not store the game's score from its record"
played=$SECONDS
table=$(curl -s "http://127.0.0.1:$port/table.json")
echo "$table" | grep -q '"Wine7"' || fail "the service's table lacks the game's score: $table"

# The table is on the screen once the answer has reached the game.
sleep 2
focus
xdotool key F2
wait_for 30 "screenshot in OUT\\" screenshot_taken
cp "$(compgen -G "$work/OUT/vornik_*.bmp" | head -n 1)" "$build/game_under_wine_table.bmp"

# Down four times from "New Game" is "Quit". On a loaded machine a key can come before the game
# is ready for it: then Escape (a game or the table back to the menu, which starts at "New
# Game" again) and once more, at most three times.
for attempt in 1 2 3; do
    focus
    xdotool key --delay 250 Escape
    sleep 1.5
    xdotool key --delay 250 Down Down Down Down Return
    for _ in $(seq 1 40); do
        kill -0 "$game" 2>/dev/null || break 2
        sleep 0.2
    done
done
if kill -0 "$game" 2>/dev/null; then
    xwd -root -silent >"$build/game_under_wine.xwd" 2>/dev/null
    fail "\"Quit\" did not end the game (the screen: $build/game_under_wine.xwd; focus:" \
        "$(xdotool getwindowfocus getwindowname 2>&1); windows: $(xdotool search --name vornik))"
fi
wait "$game"
status=$?
game=""
[ $status -eq 0 ] || fail "the game ended with status $status"
log_file=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Local/vornik/vornik.log' | head -n 1)
[ -n "$log_file" ] || fail "no vornik.log under AppData\\Local"
# The player reads the path there as Windows writes it.
grep -qF 'AppData\Roaming\vornik\settings yet' "$log_file" ||
    fail "the log does not name the settings file as Windows writes it: $(cat "$log_file")"
echo "game_under_wine: name prompt, menu, a game to its end in $played s, the table" \
    "($build/game_under_wine_table.bmp) and Quit as expected; the settings:"
cat "$(settings_file)"
echo "the service's table: $table"
echo "the log holds:"
cat "$log_file"
