# Sourced: start_private_xvfb starts an Xvfb on a free display number of its own choosing and sets
# XVFB_DISPLAY (":N") and XVFB_PID.
start_private_xvfb() {
    local fifo number
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    XVFB_PID=$!
    read -r number <"$fifo"
    rm -f "$fifo"
    XVFB_DISPLAY=:$number
}
