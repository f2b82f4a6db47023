# The timing helpers of the benchmark scripts, sourced by them:
#   seconds COMMAND...  the user seconds COMMAND took (its standard output dropped, its standard
#                       error kept); the time even when COMMAND fails
#   least A B           the smaller of two numbers; an empty A counts as none
#   ratio A B N         A / B to N decimals, 0 when B is 0
#   median              the median of the numbers on standard input, one a line

seconds() {
    local file
    file=$(mktemp)
    # A failed command's status line comes before the time.
    /usr/bin/time -f "%U" -o "$file" "$@" >/dev/null
    tail -1 "$file"
    rm -f "$file"
}
least() { echo "${1:-$2} $2" | awk '{print ($1 < $2) ? $1 : $2}'; }
ratio() { echo "$1 $2" | awk -v n="$3" '{printf "%.*f", n, ($2 > 0) ? $1 / $2 : 0}'; }
median() {
    sort -n |
        awk '{v[NR] = $1} END {m = int((NR + 1) / 2); print NR % 2 ? v[m] : (v[m] + v[m + 1]) / 2}'
}
