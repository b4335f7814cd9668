#!/usr/bin/env bash
# The program reading through KWin while KWin answers each capture a second and a half late (a
# stand-in for KWin on a bus of the test's own, tests/wayland/tools/fake_kwin.py), on Xvfb: it still
# reads, and its window answers another client at once meanwhile, as a round trip to its clipboard
# through xclip shows.
set -euo pipefail
: "${SWATCHLY_BINARY:?}" "${SWATCHLY_FAKE_KWIN:?}"
. "$(dirname "$0")/../common/cleanups.sh"
fail() {
    echo "FAIL: $*" >&2
    for log in "$tmp"/*.log; do [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; tail -n 15 "$log" >&2; }; done
    exit 1
}
unset WAYLAND_DISPLAY DISPLAY
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config
mkdir -p "$HOME"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
cleanups+=("kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null")
for ((i = 0; i < 200; i++)); do
    grep -q '^[0-9]' "$tmp/display" 2>/dev/null && break
    sleep 0.05
done
export DISPLAY=:$(head -n 1 "$tmp/display")

export DBUS_SESSION_BUS_ADDRESS=unix:path=$tmp/bus
dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS" >"$tmp/bus.log" 2>&1 &
bus=$!
cleanups+=("kill $bus 2>/dev/null; wait $bus 2>/dev/null")
coproc FAKE { /usr/bin/python3 "$SWATCHLY_FAKE_KWIN" slow ABCDEF 2>"$tmp/fake.log"; }
cleanups+=("kill ${FAKE_PID} 2>/dev/null")
read -r -t 20 answer <&"${FAKE[0]}" || true
[ "$answer" = ready ] || fail "the stand-in for KWin did not start: $answer"

SWATCHLY_SCREEN_SOURCE=kwin "$SWATCHLY_BINARY" 2>"$tmp/swatchly.log" &
pid=$!
cleanups+=("kill $pid 2>/dev/null")
wid=$(timeout 20 xdotool search --sync --all --onlyvisible --pid $pid 2>/dev/null | head -n 1 || true)
[ -n "$wid" ] || fail "no window appeared"
eval "$(xdotool getwindowgeometry --shell "$wid")"

clipboard() { timeout 5 xclip -o -selection clipboard 2>/dev/null || true; }
# The copy glyph, until the colour KWin's picture shows is copied: the first picture comes after a
# second and a half, and the readout reads it at its next tick.
printf none | xclip -selection clipboard
for ((i = 0; i < 100; i++)); do
    xdotool mousemove $((X + 19)) $((Y + 72)) click 1
    [ "$(clipboard)" = "171 205 239" ] && break
    sleep 0.1
done
[ "$(clipboard)" = "171 205 239" ] || fail "the program did not read KWin's picture: clipboard '$(clipboard)'"

# Meanwhile the refresh asks KWin for a picture at each tick, each answered late. A window that
# waited for the answers would hold up each round trip for up to a second and a half; the bound is
# one for a frozen window, not a speed figure.
worst=0
for ((i = 0; i < 20; i++)); do
    start=$(date +%s%N)
    [ "$(clipboard)" = "171 205 239" ] || fail "the clipboard changed: '$(clipboard)'"
    took=$((($(date +%s%N) - start) / 1000000))
    [ $took -gt $worst ] && worst=$took
    sleep 0.09
done
[ $worst -lt 100 ] || fail "a round trip to the window took $worst ms while KWin was slow"
echo "PASS: the slowest of 20 round trips took $worst ms while KWin answered late"
