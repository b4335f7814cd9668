# KDE Plasma 5.27 (kwin_wayland, virtual output): picks through KWin's ScreenShot2, which KWin grants to
# the program its installed desktop entry names, on a picture of known colours shown by a native
# Wayland client.
source "$(dirname "$0")/desktop.sh"

start_kde
show_wall
# The program's menu entry, installed for this user, naming the program it starts.
sed "s|^Exec=.*|Exec=$SWATCHLY_BINARY|" "$SWATCHLY_DESKTOP_ENTRY" >"$XDG_DATA_HOME/applications/example.norvane.Swatchly.desktop"
start_swatchly
grep -q "cannot read" "$tmp/swatchly.log" && fail "KWin gave no pixels: $(cat "$tmp/swatchly.log")"

# The pointer, driven on XWayland through XTest: a pick holds the button on the program's X window.
pick() {
    xdotool mousemove $((wx + 35)) $((wy + 22)) sleep 0.2 mousedown 1 sleep 0.1 \
        mousemove $(($1 + 30)) $(($2 + 30)) sleep 0.1 mousemove "$1" "$2" sleep 0.3 mouseup 1 sleep 0.3
}
copy() {
    xdotool mousemove $((wx + 19)) $((wy + 72)) sleep 0.1 click 1 sleep 0.3
    clipboard
}
pick 321 181
[ "$(copy)" = "0 0 0" ] || fail "the black pixel read '$(clipboard)'"
pick 322 181
[ "$(copy)" = "255 255 255" ] || fail "the white pixel read '$(clipboard)'"
pick 1000 600
[ "$(copy)" = "250 220 90" ] || fail "the yellow quarter read '$(clipboard)'"
pick 100 100
swap_wall
sleep 1
[ "$(copy)" = "250 220 90" ] || fail "after the change the refresh read '$(clipboard)'"
echo PASS
