# Shared by the desktop tests: GNOME or KDE Plasma run headless in a folder of their own, with a bus of
# their own, and go away with the test; a picture of known colours shown by a native Wayland client;
# the program started on the desktop's XWayland, its clipboard read by another X client.
set -euo pipefail
: "${SWATCHLY_BINARY:?}" "${SWATCHLY_TOOLS:?}"
. "$(dirname "${BASH_SOURCE[0]}")/../common/cleanups.sh"
chmod 755 "$tmp"
fail() {
    echo "FAIL: $*" >&2
    for log in "$tmp"/*.log; do [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; tail -n 15 "$log" >&2; }; done
    exit 1
}
# Waits until the command succeeds, for at most the seconds given. The limits are those of a loaded
# 2-core machine: a desktop drawn in software comes up there many times slower than on an idle one.
wait_for() {
    local seconds=$1 i
    shift
    for ((i = 0; i < seconds * 20; i++)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    return 1
}
# Ends a process, and for good if it does not end in two seconds.
stop() {
    local i
    kill "$1" 2>/dev/null || return 0
    for ((i = 0; i < 40; i++)); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.05
    done
    kill -KILL "$1" 2>/dev/null || true
}
# Starts a process in the background, stopped again at the end; its pid in $started.
start() {
    local log=$1
    shift
    "$@" >"$tmp/$log.log" 2>&1 &
    started=$!
    cleanups+=("stop $started")
}

export XDG_RUNTIME_DIR=$tmp/run HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config XDG_DATA_HOME=$tmp/home/.local/share
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications"
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY
export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
start session-bus dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork
wait_for 30 test -S "$XDG_RUNTIME_DIR/bus" || fail "no session bus (its socket within 30 s)"
wayland=swatchly-test-$$

# The X display a compositor's XWayland took: the lowest whose lock names the process.
xwayland_display() {
    local pid=$1 f n best=
    for f in /tmp/.X*-lock; do
        [ -e "$f" ] || continue
        [ "$(tr -d ' \n' <"$f")" = "$pid" ] || continue
        n=${f#/tmp/.X}
        n=${n%-lock}
        if [ -z "$best" ] || [ "$n" -lt "$best" ]; then best=$n; fi
    done
    [ -n "$best" ] && echo ":$best"
}

# GNOME 43: a second bus standing in for the system bus, PipeWire and its session manager, then the
# shell with one virtual monitor.
start_gnome() {
    export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/system-bus
    start system-bus dbus-daemon --session --address="$DBUS_SYSTEM_BUS_ADDRESS" --nofork
    # The portal's own dialogs are Wayland clients of the shell.
    export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=$wayland
    dbus-update-activation-environment XDG_CURRENT_DESKTOP XDG_SESSION_TYPE XDG_RUNTIME_DIR HOME XDG_CONFIG_HOME \
        XDG_DATA_HOME DBUS_SYSTEM_BUS_ADDRESS WAYLAND_DISPLAY
    start pipewire pipewire
    wait_for 30 test -S "$XDG_RUNTIME_DIR/pipewire-0" || fail "PipeWire did not start (its socket within 30 s)"
    # No Bluetooth here: without it WirePlumber wants no logind, whose seat folders a machine without
    # systemd lacks, and without which it quits at once and links no stream (the cast then never starts).
    mkdir -p "$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d"
    echo 'bluez_monitor.enabled = false' >"$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d/60-test-no-bluetooth.lua"
    start wireplumber wireplumber
    local session_manager=$started
    start gnome-shell gnome-shell --headless --wayland --wayland-display="$wayland" --virtual-monitor 1280x720 \
        --sm-disable
    local shell=$started
    compositor_pid=$shell
    wait_for 90 test -S "$XDG_RUNTIME_DIR/$wayland" || fail "gnome-shell did not start (its Wayland socket within 90 s)"
    wait_for 60 xwayland_display "$shell" || fail "gnome-shell has no XWayland (its display's lock within 60 s)"
    export DISPLAY=$(xwayland_display "$shell")
    export WAYLAND_DISPLAY=$wayland
    wait_for 60 ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* || fail "no XWayland authority (its file within 60 s)"
    export XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* | head -n 1)
    kill -0 "$session_manager" || fail "WirePlumber ended at start"
    wait_for 60 gdbus introspect --session --dest org.gnome.Mutter.RemoteDesktop \
        --object-path /org/gnome/Mutter/RemoteDesktop || fail "no remote desktop on GNOME (its bus name within 60 s)"
    # GNOME's pointer, as a remote desktop drives it; "ok" answers each command.
    coproc INPUT { "$SWATCHLY_TOOLS/mutter_input" 2>"$tmp/input.log"; }
    cleanups+=("stop ${INPUT_PID}")
    local answer
    read -r -t 30 answer <&"${INPUT[0]}" || true
    [ "$answer" = ready ] || fail "Mutter's remote desktop: ${answer:-not ready within 30 s}"
    # The session starts in the overview; Escape leaves it.
    input "key 65307"
    sleep 0.5
}
input() {
    local answer
    echo "$1" >&"${INPUT[1]}"
    read -r -t 20 answer <&"${INPUT[0]}" || true
    [ "$answer" = ok ] || fail "input '$1': ${answer:-no answer within 20 s}"
}
# As a hand clicks: it comes to the place, rests, presses, lets go (GTK's dialogs take no quicker click).
click() {
    input "move $(($1 - 10)) $(($2 - 3))"
    sleep 0.2
    input "move $1 $2"
    sleep 0.2
    input down
    sleep 0.1
    input up
}

# KDE Plasma 5.27: a copy of kwin_wayland (the packaged one carries a file capability that fails here).
start_kde() {
    cp "$(command -v kwin_wayland)" "$tmp/kwin_wayland"
    export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland
    start kwin "$tmp/kwin_wayland" --virtual --width 1280 --height 720 --socket "$wayland" --xwayland --no-lockscreen
    local kwin=$started
    compositor_pid=$kwin
    wait_for 90 test -S "$XDG_RUNTIME_DIR/$wayland" || fail "kwin_wayland did not start (its Wayland socket within 90 s)"
    export WAYLAND_DISPLAY=$wayland
    local x
    for ((x = 0; x < 1200; x++)); do
        local child
        for child in $(pgrep -P "$kwin" Xwayland || true); do
            [ -n "$(xwayland_display "$child")" ] && export DISPLAY=$(xwayland_display "$child")
        done
        [ -n "${DISPLAY:-}" ] && break
        [ -n "$(xwayland_display "$kwin")" ] && { export DISPLAY=$(xwayland_display "$kwin"); break; }
        sleep 0.05
    done
    [ -n "${DISPLAY:-}" ] || fail "kwin_wayland has no XWayland (its display's lock within 60 s)"
    wait_for 60 xdpyinfo || fail "XWayland on $DISPLAY does not answer (within 60 s)"
}

# The picture of known colours over the whole output (see colour_wall.cpp); "swap" changes it.
show_wall() {
    coproc WALL { "$SWATCHLY_TOOLS/colour_wall" 2>"$tmp/wall.log"; }
    cleanups+=("stop ${WALL_PID}")
    local answer
    read -r -t 60 answer <&"${WALL[0]}" || true
    [[ "$answer" == shown* ]] || fail "the picture was not shown: ${answer:-not within 60 s}"
    sleep 0.5
}
swap_wall() { echo swap >&"${WALL[1]}"; }

# The program on the desktop's XWayland; its window's top-left corner in $wx $wy once mapped.
start_swatchly() {
    start swatchly "$SWATCHLY_BINARY"
    swatchly_pid=$started
    local id=
    for ((x = 0; x < 1200; x++)); do
        id=$(xdotool search --all --onlyvisible --pid "$swatchly_pid" 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && break
        kill -0 "$swatchly_pid" 2>/dev/null || fail "Swatchly ended at start"
        sleep 0.05
    done
    [ -n "$id" ] || fail "Swatchly's window did not appear (within 60 s)"
    swatchly_window=$id
    eval "$(xdotool getwindowgeometry --shell "$id")"
    wx=$X wy=$Y
}
clipboard() { xclip -o -selection clipboard 2>/dev/null || true; }
# Clicks the program's copy glyph and prints what the clipboard then holds: "none" when nothing came.
# xclip stays behind to serve "none" until another client takes the clipboard: away from our output,
# or $(copy) would wait for it, for ever when the program copies nothing.
copy() {
    printf none | xclip -selection clipboard >/dev/null 2>&1
    click $((wx + 19)) $((wy + 72))
    local i
    for ((i = 0; i < 200; i++)); do
        [ "$(clipboard)" != none ] && break
        sleep 0.05
    done
    clipboard
}
# Copies until the clipboard holds what is wanted, or for 20 s; prints what it last held. A pick or a
# refresh through the desktop lands when the desktop answers, which a loaded machine does late.
copy_until() {
    local got deadline=$((SECONDS + 20))
    while got=$(copy) && [ "$got" != "$1" ] && ((SECONDS < deadline)); do sleep 1; done
    echo "$got"
}
# The desktop's own picture's pixel at (x, y) once it is the wanted one, or after 20 s; prints what it
# last was.
shown_until() {
    local got deadline=$((SECONDS + 20))
    while got=$(shown_pixel "$1" "$2" 2>/dev/null || true) && [ "$got" != "$3" ] && ((SECONDS < deadline)); do
        sleep 1
    done
    echo "$got"
}

# A press on the swatch and a move to (x, y) with the button held, through the desktop's own pointer
# ($(input), which the desktop's test defines). Two motions onto the swatch first: after a jump from
# a Wayland window XWayland may still send the press to the X window the pointer last left.
press_to() {
    input "move $((wx + 34)) $((wy + 21))"
    input "move $((wx + 35)) $((wy + 22))"
    sleep 0.2
    input down
    input "move $(($1 + 30)) $(($2 + 30))"
    input "move $1 $2"
}
# The window stands beside (x, y), as a pick puts it: 20 pixels right of and below the point, or on
# the other side of it where the monitor ends.
beside() {
    eval "$(xdotool getwindowgeometry --shell "$swatchly_window")"
    { [ "$X" = $(($1 + 20)) ] || [ "$X" = $(($1 - 20 - WIDTH)) ]; } &&
        { [ "$Y" = $(($2 + 20)) ] || [ "$Y" = $(($2 - 20 - HEIGHT)) ]; }
}
# The window back at its place.
at_rest() {
    eval "$(xdotool getwindowgeometry --shell "$swatchly_window")"
    [ "$X" = "$wx" ] && [ "$Y" = "$wy" ]
}
# A pick at (x, y), then a wait of WAIT seconds (0.3 when not given). The pick is under way once the
# window has come beside the point; a press that XWayland gave to another place, with no held motion
# after it, is let go and made again, up to three times.
pick() {
    local try
    for ((try = 0; try < 3; try++)); do
        press_to "$1" "$2"
        wait_for 5 beside "$1" "$2" && break
        echo "the pick at $1 $2 did not take (the window at $X $Y); again" >>"$tmp/picks.log"
        input up
        wait_for 5 at_rest
    done
    input up
    sleep "${3:-0.3}"
}

# The picks both desktops must read exactly, then the refresh following a change of the picture. The
# desktop's test defines input, shown_pixel and swap_wall; start_swatchly sets wx, wy (the window's
# place); $1 is the wait after the red quarter's pick.
picks_of_the_wall() {
    # The checker's single pixels, black beside white: a read one device pixel off shows; the pointer
    # lies on the pixel picked, so a cursor in the frame shows too.
    pick 321 181
    [ "$(copy_until "0 0 0")" = "0 0 0" ] || fail "the black pixel read '$(clipboard)'"
    pick 322 181 1
    # With the pointer resting on the white pixel, the refresh still reads white, not the pointer.
    local shown
    shown=$(shown_until $((wx + 35)) $((wy + 43)) "#FFFFFF")
    [ "$shown" = "#FFFFFF" ] || fail "under the pointer the refresh read '$shown'"
    [ "$(copy_until "255 255 255")" = "255 255 255" ] || fail "the white pixel read '$(clipboard)'"
    pick 1000 600
    [ "$(copy_until "250 220 90")" = "250 220 90" ] || fail "the yellow quarter read '$(clipboard)'"
    # The refresh: the picture changes under the point, and the readout follows.
    pick 100 100 ${1:-}
    [ "$(copy_until "200 30 40")" = "200 30 40" ] || fail "the red quarter read '$(clipboard)'"
    input "move 100 100"
    swap_wall
    # The desktop shows the change first (away from the pointer), so a refresh that does not follow it
    # is the program's fault and not the wall's.
    local changed
    changed=$(shown_until 300 300 "#FADC5A")
    [ "$changed" = "#FADC5A" ] || fail "the wall did not change: the desktop shows '$changed' at 300 300"
    [ "$(copy_until "250 220 90")" = "250 220 90" ] || fail "after the change the refresh read '$(clipboard)'"
}
