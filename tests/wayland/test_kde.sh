# KDE Plasma 5.27 (kwin_wayland, virtual output): the installed program picks through KWin's
# ScreenShot2, which KWin grants to the program its installed desktop entry names, on a picture of
# known colours shown by a native Wayland client.
source "$(dirname "$0")/desktop.sh"

# Swatchly installed by the rules its package is built with, into a prefix of the test's own, and
# started by its name as a user starts it. KWin lets a program capture the screen when the menu entry
# that names it by its path says so, and finds the entries as the desktop's menu does, through
# kbuildsycoca5's cache: its own permission check stays on.
unset KWIN_SCREENSHOT_NO_PERMISSION_CHECKS
prefix=$tmp/prefix
cmake --install "$SWATCHLY_BUILD_DIR" --prefix "$prefix" >"$tmp/install.log" 2>&1 || fail "cmake --install failed"
export XDG_DATA_DIRS=$prefix/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}
export PATH=$prefix/bin:$PATH
SWATCHLY_BINARY=swatchly
# The test's own tools, named in entries of their own: KWin's pointer and a look at its screen.
entry() {
    printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s\n%s\n' "$1" "$2" "$3" \
        >"$XDG_DATA_HOME/applications/$1.desktop"
}
entry swatchly-test-input "$SWATCHLY_TOOLS/kwin_input" X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input
entry swatchly-test-grab "$SWATCHLY_TOOLS/kwin_grab" X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2
kbuildsycoca5 --noincremental >"$tmp/sycoca.log" 2>&1 || fail "kbuildsycoca5 failed"

start_kde
show_wall
# KWin's check is on: the same grab, from a path no entry names, is refused.
cp "$SWATCHLY_TOOLS/kwin_grab" "$tmp/unnamed_grab"
"$tmp/unnamed_grab" 1280 720 10 10 >/dev/null 2>"$tmp/unnamed.log" && fail "KWin let a program no entry names capture"
grep -q "not authorized" "$tmp/unnamed.log" || fail "the unnamed program was not refused as such: $(cat "$tmp/unnamed.log")"
coproc INPUT { "$SWATCHLY_TOOLS/kwin_input" 2>"$tmp/input.log"; }
cleanups+=("stop ${INPUT_PID}")
read -r -t 30 answer <&"${INPUT[0]}" || true
[ "$answer" = ready ] || fail "KWin's fake input: ${answer:-not ready within 30 s} $(cat "$tmp/input.log")"

start_swatchly
grep -q "cannot read" "$tmp/swatchly.log" && fail "KWin gave no pixels: $(cat "$tmp/swatchly.log")"

# KWin's own pointer: a pick holds the button on the program's X window.
shown_pixel() { "$SWATCHLY_TOOLS/kwin_grab" 1280 720 "$1" "$2" 2>>"$tmp/grab.log"; }
picks_of_the_wall
echo PASS
