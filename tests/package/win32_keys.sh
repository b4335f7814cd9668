#!/usr/bin/env bash
# The Windows program's arrow keys, under Wine on a picture whose every pixel names its own place: after
# a pick each key moves the picked point by one pixel, or ten with Shift, and the copied value is the
# pixel there.
. "$(dirname "$0")/lib.sh"
zip=$dist/swatchly-${SWATCHLY_VERSION}-win32.zip
[ -f "$zip" ] || fail "no $zip"

export HOME=$tmp/home WINEPREFIX=$tmp/prefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
mkdir -p "$HOME" "$tmp/zip"
(cd "$tmp/zip" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
exe=$tmp/zip/swatchly-${SWATCHLY_VERSION}-win32/swatchly.exe

start_x
# Red and green are x and y modulo 256, blue carries their high bits.
convert -size 1024x768 xc: -channel R -fx '(i%256)/255' -channel G -fx '(j%256)/255' \
    -channel B -fx '(64+4*floor(i/256)+floor(j/256))/255' +channel -depth 8 "$tmp/named.png" ||
    fail "cannot make the picture"
# display sets the root's background and exits with 1 even then: the root itself says whether it worked.
display -window root "$tmp/named.png" || true
[ "$(import -window root -crop 1x1+1023+767 -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}')" = "#FFFF4E" ] ||
    fail "the picture is not on the root"
# A window manager gives the keyboard focus to the window clicked, as on Windows.
openbox --sm-disable >/dev/null 2>&1 &
cleanups+=("kill $! 2>/dev/null")
cleanups+=("wineserver -k 2>/dev/null")
wineboot -i >/dev/null 2>&1 || fail "wineboot could not make the prefix"

wine "$exe" >/dev/null 2>&1 &
wid=$(find_window 30 --class swatchly.exe)
[ -n "$wid" ] || fail "no window appeared"
eval "$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(X|Y)=')"
restX=$X restY=$Y

named() { echo "$(($1 % 256)) $(($2 % 256)) $((64 + 4 * ($1 / 256) + $2 / 256))"; }
# Clicks the copy glyph until the clipboard holds the value of the point, for a few seconds.
expect_copied() {
    local want got i
    want=$(named "$1" "$2")
    for ((i = 0; i < 25; i++)); do
        xdotool mousemove $((restX + 19)) $((restY + 72)) click 1
        sleep 0.2
        got=$(timeout 5 xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null || true)
        [ "$got" = "$want" ] && return 0
    done
    fail "$3: copied '$got', not '$want' (the pixel at $1,$2)"
}

# The pick, through a first stop whose window does not cover the point.
xdotool mousemove $((restX + 35)) $((restY + 22)) mousedown 1
sleep 0.3
xdotool mousemove 700 550
sleep 0.3
xdotool mousemove 300 200
sleep 0.5
xdotool mouseup 1
expect_copied 300 200 "the pick"

while read -r keys x y; do
    xdotool key "$keys"
    expect_copied "$x" "$y" "after $keys"
done <<'EOF'
Right 301 200
shift+Down 301 210
shift+Left 291 210
Up 291 209
EOF
echo "the arrow keys moved the picked point of the Windows program, one pixel or ten with Shift"
