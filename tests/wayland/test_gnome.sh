# GNOME 43 headless: picks through the desktop portal's Screenshot, the refresh through its ScreenCast,
# on a picture of known colours shown by a native Wayland client; the desktop asks once.
source "$(dirname "$0")/desktop.sh"

start_gnome
show_wall
start_swatchly
# The first start, as a user meets it: GNOME asks "Allow Applications to Take Screenshots?"; the user
# allows, and GNOME remembers the answer. Then it asks which monitor to share with the program, once:
# the user picks the only one and shares it.
# Each dialog comes when the program first needs it; where none is up, the clicks land on the picture.
# Until the token is kept, for a minute: on a loaded machine the dialogs come late.
settings=$XDG_CONFIG_HOME/swatchly/registry.reg
for ((deadline = SECONDS + 60; SECONDS < deadline; )); do
    sleep 1
    click 762 456 # Allow
    sleep 0.5
    click 500 401 # the monitor
    click 852 248 # Share
    grep -q '"ScreenCastToken"="' "$settings" 2>/dev/null && break
done
wait_for 5 grep -q '"ScreenCastToken"="' "$settings" ||
    fail "no restore token was kept within 60 s of answering the dialogs: $(cat "$settings" 2>&1)"

# A pick: press on the preview swatch, drag to the point, let go, copy.
pick() {
    input "move $((wx + 35)) $((wy + 22))"
    input down
    input "move $(($1 + 30)) $(($2 + 30))"
    input "move $1 $2"
    sleep 0.3
    input up
    sleep "${3:-0.3}"
}
# A pixel of the screen as GNOME shows it.
shown_pixel() {
    rm -f "$HOME"/Screenshot*.png
    gdbus call --session --dest org.freedesktop.portal.Desktop --object-path /org/freedesktop/portal/desktop \
        --method org.freedesktop.portal.Screenshot.Screenshot "" "{'interactive': <false>}" >/dev/null
    wait_for 20 compgen -G "$HOME/Screenshot*.png" || fail "GNOME took no screenshot for the test (within 20 s)"
    sleep 0.3 # written whole
    convert "$(compgen -G "$HOME/Screenshot*.png" | head -n 1)" -crop "1x1+$1+$2" -depth 8 txt:- |
        grep -o '#[0-9A-F]\{6\}' | head -n 1
    rm -f "$HOME"/Screenshot*.png
}
# GNOME's own screenshots leave the pointer out, so the swatch under it is looked at in one of the
# test's own; the last pick before the refresh's waits for the cast to settle.
picks_of_the_wall 1

# The exit glyph ends it. The next start shares the same monitor without asking: with screenshots
# now refused (the answer changed in GNOME's permission store), only the restored screen cast can
# read, and nobody answers any dialog.
click $((wx + 51)) $((wy + 72))
wait_for 30 bash -c "! kill -0 $swatchly_pid" || fail "Swatchly did not end (within 30 s of its exit glyph)"
status=0
wait "$swatchly_pid" || status=$?
[ "$status" = 0 ] || fail "Swatchly ended with status $status: $(cat "$tmp/swatchly.log")"
grep -q '^"Top"=' "$settings" || fail "the settings were not saved: $(cat "$settings")"
grep -q '"ScreenCastToken"="' "$settings" || fail "the restore token was not kept through the save"
gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore \
    --object-path /org/freedesktop/impl/portal/PermissionStore \
    --method org.freedesktop.impl.portal.PermissionStore.SetPermission screenshot true screenshot "" "['no']" \
    >/dev/null || fail "the permission store did not take the answer"
printf none | xclip -selection clipboard >/dev/null 2>&1
start_swatchly
swap_wall
# The point the refresh reads before any pick, (300, 300), red again.
[ "$(copy_until "200 30 40")" = "200 30 40" ] || fail "the second start's refresh read '$(clipboard)'"
pick 1000 600
[ "$(copy_until "250 220 90")" = "250 220 90" ] || fail "a pick from the screen cast read '$(clipboard)'"
echo PASS
