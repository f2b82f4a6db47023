#!/usr/bin/env bash
# The benchmark scripts' timing helpers: each case is a command line and what it must print.
set -uo pipefail
source "$(dirname "$0")/../../bench/timing.sh"

failed=0
expect() {
    local want=$1 got
    shift
    got=$(eval "$*")
    [ "$got" = "$want" ] || { echo "FAILED: $* gave '$got', not '$want'"; failed=1; }
}

expect 3 least "''" 3
expect 2.5 least 2.5 3
expect 2.5 least 3 2.5
expect 0.25 least 1e0 0.25
expect 15.0 ratio 60 4 1
expect 0.333 ratio 1 3 3
expect 0.0 ratio 60 0 1
expect 7 "printf '7\n' | median"
expect 2 "printf '3\n1\n2\n' | median"
expect 2.5 "printf '4\n1\n3\n2\n' | median"
expect 10 "printf '9\n10\n100\n' | median"

# The time alone, whatever the command prints or how it ends.
for command in "echo noise" "sh -c 'echo noise; exit 3'"; do
    got=$(eval "seconds $command")
    [[ $got =~ ^[0-9]+\.[0-9]+$ ]] || { echo "FAILED: seconds $command gave '$got'"; failed=1; }
done
got=$(seconds sh -c 'echo kept >&2' 2>&1 >/dev/null)
[ "$got" = kept ] || { echo "FAILED: seconds dropped the command's standard error: '$got'"; failed=1; }

[ $failed -eq 0 ] && echo "timing helpers: all cases pass"
exit $failed
