# KDE Plasma 5.27 (kwin_wayland, virtual output): picks through KWin's ScreenShot2, which KWin grants to
# the program its installed desktop entry names, on a picture of known colours shown by a native
# Wayland client.
source "$(dirname "$0")/desktop.sh"

start_kde
show_wall
# The program's menu entry, installed for this user, naming the program it starts.
sed "s|^Exec=.*|Exec=$SWATCHLY_BINARY|" "$SWATCHLY_DESKTOP_ENTRY" >"$XDG_DATA_HOME/applications/example.norvane.Swatchly.desktop"
# The test's own tools, named in entries of their own: KWin's pointer and a look at its screen.
entry() {
    printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s\n%s\n' "$1" "$2" "$3" \
        >"$XDG_DATA_HOME/applications/$1.desktop"
}
entry swatchly-test-input "$SWATCHLY_TOOLS/kwin_input" X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input
entry swatchly-test-grab "$SWATCHLY_TOOLS/kwin_grab" X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2
coproc INPUT { "$SWATCHLY_TOOLS/kwin_input" 2>"$tmp/input.log"; }
cleanups+=("stop ${INPUT_PID}")
read -r -t 30 answer <&"${INPUT[0]}" || true
[ "$answer" = ready ] || fail "KWin's fake input: ${answer:-not ready within 30 s} $(cat "$tmp/input.log")"

start_swatchly
grep -q "cannot read" "$tmp/swatchly.log" && fail "KWin gave no pixels: $(cat "$tmp/swatchly.log")"

# KWin's own pointer: a pick holds the button on the program's X window.
pick() {
    input "move $((wx + 35)) $((wy + 22))"
    sleep 0.2
    input down
    input "move $(($1 + 30)) $(($2 + 30))"
    input "move $1 $2"
    sleep 0.3
    input up
    sleep "${3:-0.3}"
}
shown_pixel() { "$SWATCHLY_TOOLS/kwin_grab" 1280 720 "$1" "$2" 2>>"$tmp/grab.log"; }
picks_of_the_wall
echo PASS
