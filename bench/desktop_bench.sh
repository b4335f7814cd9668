#!/bin/bash
# A pick move and an idle tick of the program on GNOME (its pixels through the desktop portal) and on
# KDE Plasma (through KWin's ScreenShot2), beside the same on Xvfb (X's own read), in one run on the
# same machine: the program's CPU for each move of a drag paced as a mouse is (every 5 ms), and its
# share of a core while idle with the zoom view shown on a still screen, with the compositor's (or the
# X server's) own beside them, since a desktop's screenshot is its compositor's work.
# Usage: bench/desktop_bench.sh [BUILD_DIR [xvfb|gnome|kde]...]   (by hand; it starts and stops every
# server itself; all three when none is named)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
shift || true
wanted=" ${*:-xvfb gnome kde} "
want() { [[ "$wanted" == *" $1 "* ]]; }
export SWATCHLY_BINARY=$build/swatchly SWATCHLY_TOOLS=$build
export SWATCHLY_DESKTOP_ENTRY=$here/packaging/example.norvane.Swatchly.desktop.in
moves=1000

cat >"${TMPDIR:-/tmp}/swatchly-desktop-bench.$$" <<'BENCH'
source "$SWATCHLY_SOURCE/tests/wayland/desktop.sh"
# Nanoseconds of CPU a process has had, over all its threads.
cpu() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'; }
# The moves of a drag: a zigzag over the left of the screen, one every 5 ms.
zigzag() {
    local i
    for ((i = 0; i < moves; i++)); do echo "$((60 + (i * 7) % 360)) $((60 + (i * 13) % 260))"; done
}
measure() { # desktop server-pid move-command down-command up-command
    local name=$1 server=$2 move=$3 down=$4 up=$5
    $move $((wx + 35)) $((wy + 22))
    $down
    sleep 0.5
    local p0 s0 t0 p1 s1 t1
    p0=$(cpu "$swatchly_pid") s0=$(cpu "$server") t0=$(date +%s%N)
    local x y
    while read -r x y; do
        $move "$x" "$y"
        sleep 0.005
    done < <(zigzag)
    sleep 0.2
    p1=$(cpu "$swatchly_pid") s1=$(cpu "$server") t1=$(date +%s%N)
    $up
    sleep 1
    local q0 r0 u0 q1 r1 u1
    q0=$(cpu "$swatchly_pid") r0=$(cpu "$server") u0=$(date +%s%N)
    sleep 10
    q1=$(cpu "$swatchly_pid") r1=$(cpu "$server") u1=$(date +%s%N)
    awk -v n="$name" -v m="$moves" -v p=$((p1 - p0)) -v s=$((s1 - s0)) -v t=$((t1 - t0)) \
        -v q=$((q1 - q0)) -v r=$((r1 - r0)) -v u=$((u1 - u0)) -v f="${server_alone:-}" 'BEGIN {
        printf "%-6s pick move: program %6.0f us CPU, server %6.0f us (%.1f ms a move of wall time); ", n, p / m / 1000, s / m / 1000, t / m / 1e6
        printf "idle: program %.3f %% of a core, server %.3f %%", 100 * q / u, 100 * r / u
        if (f != "") printf " (%.2fx the server alone on the same still screen, %.3f %%)", (r / u) / (f > 0 ? f : 1e-9), 100 * f
        printf "\n" }'
}
# The floor of the idle figure: the server's share of a core on the same still screen, without the
# program, over the same ten seconds; in server_alone.
alone() {
    local a0 b0 a1 b1
    sleep 1
    a0=$(cpu "$1") b0=$(date +%s%N)
    sleep 10
    a1=$(cpu "$1") b1=$(date +%s%N)
    server_alone=$(awk -v a=$((a1 - a0)) -v b=$((b1 - b0)) 'BEGIN { printf "%.6f", a / b }')
}
BENCH
export SWATCHLY_SOURCE=$here
bench=${TMPDIR:-/tmp}/swatchly-desktop-bench.$$
trap 'rm -f "$bench"' EXIT

# Xvfb, X's own read, XTest.
want xvfb && (
    source "$bench"
    Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
    xvfb=$!
    cleanups+=("stop $xvfb")
    wait_for 10 grep -q '^[0-9]' "$tmp/display" || fail "Xvfb did not start"
    export DISPLAY=:$(head -n 1 "$tmp/display")
    start_swatchly
    xmove() { xdotool mousemove "$1" "$2"; }
    measure Xvfb "$xvfb" xmove "xdotool mousedown 1" "xdotool mouseup 1"
)
# GNOME 43: the portal; Mutter's remote desktop moves the pointer.
want gnome && (
    source "$bench"
    start_gnome
    show_wall
    gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore \
        --object-path /org/freedesktop/impl/portal/PermissionStore \
        --method org.freedesktop.impl.portal.PermissionStore.SetPermission screenshot true screenshot "" "['yes']" >/dev/null
    start_swatchly
    sleep 2
    click 500 401 # the Screen Share dialog: the monitor, then Share
    click 852 248
    sleep 1
    gmove() { input "move $1 $2"; }
    measure GNOME "$compositor_pid" gmove "input down" "input up"
)
# KDE Plasma 5.27: KWin's ScreenShot2; XTest on its XWayland.
want kde && (
    source "$bench"
    # The program's menu entry, naming it by its path as an installed one does, seen by KWin's check.
    sed "s|^Exec=.*|Exec=$SWATCHLY_BINARY|" "$SWATCHLY_DESKTOP_ENTRY" >"$XDG_DATA_HOME/applications/example.norvane.Swatchly.desktop"
    kbuildsycoca5 --noincremental >"$tmp/sycoca.log" 2>&1
    start_kde
    show_wall
    alone "$compositor_pid"
    start_swatchly
    xmove() { xdotool mousemove "$1" "$2"; }
    measure KDE "$compositor_pid" xmove "xdotool mousedown 1" "xdotool mouseup 1"
)
