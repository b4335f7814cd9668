# Shared by the package tests: a private folder and X server that go away with the test, and a look
# at the program's window.
set -euo pipefail
: "${SWATCHLY_SOURCE_DIR:?}" "${SWATCHLY_VERSION:?}"
dist=$SWATCHLY_SOURCE_DIR/dist
. "$(dirname "${BASH_SOURCE[0]}")/../common/cleanups.sh"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Xvfb on a free display (it picks one and tells it through -displayfd); DISPLAY names it.
start_x() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
    local pid=$!
    cleanups+=("kill $pid 2>/dev/null; wait $pid 2>/dev/null")
    local i
    for ((i = 0; i < 200; i++)); do
        grep -q '^[0-9]' "$tmp/display" 2>/dev/null && break
        kill -0 $pid 2>/dev/null || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
        sleep 0.05
    done
    export DISPLAY=:$(head -n 1 "$tmp/display")
}

# The first visible window that matches xdotool's search words, once it is mapped; empty if none
# comes within the seconds given.
find_window() {
    local seconds=$1
    shift
    timeout "$seconds" xdotool search --sync --all --onlyvisible "$@" 2>/dev/null | head -n 1 || true
}

# How many pixels of the window show the skin's grey: a window that painted its skin has many.
skin_pixels() {
    local wid=$1 x y w h
    eval "$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" -depth 8 rgb:- 2>/dev/null |
        od -An -v -tu1 -w3 | awk '$1 == 192 && $2 == 192 && $3 == 192 { n++ } END { print n + 0 }'
}
