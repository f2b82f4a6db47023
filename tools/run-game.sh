#!/usr/bin/env bash
# Runs the game from a build folder, with the highscore service beside it:
#   tools/run-game.sh BUILD_DIR
# Starts BUILD_DIR/server/vornik-scored on loopback, its database in the player's data folder,
# unless a service already answers at the endpoint ($VORNIK_HIGHSCORE_URL, else the local
# default); stops it again when the game ends.
set -uo pipefail

if [ $# -ne 1 ]; then
    echo "usage: tools/run-game.sh BUILD_DIR" >&2
    exit 2
fi
build=$1
endpoint=${VORNIK_HIGHSCORE_URL:-http://127.0.0.1:8479}
endpoint=${endpoint%/}

# scheme://host[:port]
rest=${endpoint#*://}
hostport=${rest%%/*}
host=${hostport%:*}
port=${hostport##*:}
if [ "$host" = "$hostport" ]; then
    case $endpoint in https://*) port=443 ;; *) port=80 ;; esac
fi

# True when an HTTP service answers the table request at host:port within two seconds.
answers() {
    timeout 2 bash -c 'exec 3<>"/dev/tcp/$0/$1" || exit 1
        printf "GET /cgi-bin/vornik_score2.pl HTTP/1.0\r\nHost: %s\r\n\r\n" "$0" >&3
        IFS= read -r line <&3 && [[ $line == "HTTP/1."?" 200"* ]]' "$host" "$port" 2>/dev/null
}

service_pid=""
stop_service() {
    if [ -n "$service_pid" ]; then
        kill "$service_pid" 2>/dev/null
        wait "$service_pid" 2>/dev/null
        service_pid=""
    fi
}
trap stop_service EXIT
trap 'stop_service; exit 130' INT TERM

if answers; then
    echo "run-game.sh: a highscore service already answers at $endpoint"
else
    case $host in
    127.* | localhost) ;;
    *)
        echo "run-game.sh: no highscore service answers at $endpoint; the game will show \"not available\"" >&2
        host=""
        ;;
    esac
    if [ -n "$host" ]; then
        scored="$build/server/vornik-scored"
        data="$HOME/.local/share/vornik"
        [[ ${XDG_DATA_HOME:-} == /* ]] && data="$XDG_DATA_HOME/vornik"
        if [ ! -x "$scored" ]; then
            echo "run-game.sh: $scored is not built; the game will show \"not available\"" >&2
        elif ! mkdir -p "$data"; then
            echo "run-game.sh: cannot create $data; the game will show \"not available\"" >&2
        else
            "$scored" --bind "$host" --port "$port" --db "$data/highscore.sqlite" >>"$data/vornik-scored.log" 2>&1 &
            service_pid=$!
            for _ in $(seq 50); do
                answers && break
                if ! kill -0 "$service_pid" 2>/dev/null; then
                    echo "run-game.sh: vornik-scored did not start, see $data/vornik-scored.log" >&2
                    wait "$service_pid" 2>/dev/null
                    service_pid=""
                    break
                fi
                sleep 0.1
            done
            [ -n "$service_pid" ] && echo "run-game.sh: vornik-scored serves $endpoint (database $data/highscore.sqlite)"
        fi
    fi
fi

game="$build/app/vornik"
if [ ! -x "$game" ]; then
    echo "run-game.sh: the game is not built: $game is missing" >&2
    stop_service
    exit 1
fi

export VORNIK_HIGHSCORE_URL=$endpoint
"$game"
status=$?
stop_service
exit $status
