# GNOME 43 headless: picks and the refresh through the desktop portal's ScreenCast, on a picture of
# known colours shown by a native Wayland client; the desktop asks once, and takes no screenshot for
# the program: no flash, no shutter sound.
source "$(dirname "$0")/desktop.sh"

start_gnome
show_wall
# Every Screenshot asked of the portal on the test's bus, with who asked.
start bus-monitor dbus-monitor --session \
    "type='method_call',interface='org.freedesktop.portal.Screenshot',member='Screenshot'"
wait_for 60 grep -q member=NameAcquired "$tmp/bus-monitor.log" || fail "dbus-monitor did not start (its name within 60 s)"
# How many Screenshot calls the program itself made (the test makes its own for the ground truth).
program_shots() {
    local sender pid n=0
    for sender in $(grep member=Screenshot "$tmp/bus-monitor.log" | grep -o 'sender=[^ ]*' | cut -d= -f2 | sort -u); do
        pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
            --method org.freedesktop.DBus.GetConnectionUnixProcessID "$sender" 2>/dev/null | grep -o '[0-9]\+' |
            tail -n 1 || true)
        [ "$pid" = "$swatchly_pid" ] && n=$((n + $(grep member=Screenshot "$tmp/bus-monitor.log" | grep -c "sender=$sender ")))
    done
    echo "$n"
}
fds() { ls "/proc/$1/fd" 2>/dev/null | wc -l; }
pipewire_pid=
for pid in $(pgrep -x pipewire); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" && pipewire_pid=$pid
done
[ -n "$pipewire_pid" ] || fail "the test's PipeWire cannot be found"

start_swatchly
# A pick: press on the preview swatch, drag to the point, let go, copy.
# The first start, as a user meets it: GNOME asks which monitor to share with the program. While the
# dialog waits, Swatchly reads nothing and says so, a press takes no screenshot, and neither the shell
# nor PipeWire gather descriptors.
settings=$XDG_CONFIG_HOME/swatchly/registry.reg
wait_for 10 grep -q "waiting for the user to share the screen" "$tmp/swatchly.log" ||
    fail "Swatchly did not say that the desktop waits for the user: $(cat "$tmp/swatchly.log")"
shell_fds=$(fds "$compositor_pid") pipewire_fds=$(fds "$pipewire_pid")
for ((round = 0; round < 6; round++)); do
    press_to 1000 600 # a press and a move, as a pick: nothing can be read meanwhile
    sleep 0.3
    input up
    sleep 4 # the dialog left unanswered, as a user away from the desk leaves it
done
[ "$(copy)" = none ] || fail "copied '$(clipboard)' while the desktop asked the user"
[ "$(program_shots)" = 0 ] || fail "Swatchly took $(program_shots) screenshots while the dialog waited"
[ "$(fds "$compositor_pid")" -le $((shell_fds + 10)) ] ||
    fail "the shell's descriptors grew from $shell_fds to $(fds "$compositor_pid") while the dialog waited"
[ "$(fds "$pipewire_pid")" -le $((pipewire_fds + 10)) ] ||
    fail "PipeWire's descriptors grew from $pipewire_fds to $(fds "$pipewire_pid") while the dialog waited"
# Then the user picks the only monitor and shares it. Until the token is kept, for a minute: on a
# loaded machine the dialog answers late.
for ((deadline = SECONDS + 60; SECONDS < deadline; )); do
    click 500 401 # the monitor
    click 852 248 # Share
    wait_for 2 grep -q '"ScreenCastToken"="' "$settings" && break
done
wait_for 5 grep -q '"ScreenCastToken"="' "$settings" ||
    fail "no restore token was kept within 60 s of answering the dialog: $(cat "$settings" 2>&1)"

# A pixel of the screen as GNOME shows it, through a screenshot of the test's own. The first one asks
# "Allow Applications to Take Screenshots?", which the test allows.
shown_pixel() {
    rm -f "$HOME"/Screenshot*.png
    gdbus call --session --dest org.freedesktop.portal.Desktop --object-path /org/freedesktop/portal/desktop \
        --method org.freedesktop.portal.Screenshot.Screenshot "" "{'interactive': <false>}" >/dev/null
    local deadline
    for ((deadline = SECONDS + 20; SECONDS < deadline; )); do
        wait_for 2 compgen -G "$HOME/Screenshot*.png" && break
        click 762 456 # Allow
    done
    wait_for 5 compgen -G "$HOME/Screenshot*.png" || fail "GNOME took no screenshot for the test (within 20 s)"
    sleep 0.3 # written whole
    convert "$(compgen -G "$HOME/Screenshot*.png" | head -n 1)" -crop "1x1+$1+$2" -depth 8 txt:- |
        grep -o '#[0-9A-F]\{6\}' | head -n 1
    rm -f "$HOME"/Screenshot*.png
}
# The test's first screenshot of its own, while the picture is still: GNOME asks whether applications
# may take screenshots, the test allows, and the dialog is gone before the picks.
[ -n "$(shown_pixel 0 0)" ] || fail "the test's first screenshot showed nothing"
# GNOME's own screenshots leave the pointer out, so the swatch under it is looked at in one of the
# test's own; the last pick before the refresh's waits for the cast to settle.
picks_of_the_wall 1

# Once the cast ran, no press took a screenshot.
[ "$(program_shots)" = 0 ] || fail "Swatchly took $(program_shots) screenshots, each a flash and a shutter sound"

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
[ "$(program_shots)" = 0 ] || fail "the second start took $(program_shots) screenshots"

# The desktop's portal ends under the cast (it crashes here now and then on a loaded machine): GNOME
# stops the stream it asked for. The refresh must not keep the last frame as the screen: the cast is
# opened again from the kept token, without a dialog, and follows the next change.
backend=
for pid in $(pgrep -f xdg-desktop-portal-gnome); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" && backend=$pid
done
[ -n "$backend" ] || fail "the test's xdg-desktop-portal-gnome cannot be found"
kill -KILL "$backend"
# A press at once is the user asking: the cast is opened again for it, and no screenshot taken.
pick 100 100
[ "$(copy_until "200 30 40")" = "200 30 40" ] || fail "a pick after the desktop's portal ended read '$(clipboard)'"
swap_wall
[ "$(copy_until "250 220 90")" = "250 220 90" ] || fail "after the desktop's portal ended, the refresh read '$(clipboard)'"
[ "$(program_shots)" = 0 ] || fail "the cast opened again took $(program_shots) screenshots"
echo PASS
