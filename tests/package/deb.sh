#!/usr/bin/env bash
# The Debian package installed, started from its menu entry's command as the desktop starts it, and
# removed again: every file it installed goes, and no script of the package's runs at the removal that
# could reach the user's settings.
. "$(dirname "$0")/lib.sh"
deb=$dist/swatchly_${SWATCHLY_VERSION}_amd64.deb
[ -f "$deb" ] || fail "no $deb"

# For real where the test may, the machine has no Swatchly package of its own and no other run of
# this test installs one now; else into a root of the test's own, over the libraries of this machine.
# Either way the machine is left as it was.
real=
if [ "$(id -u)" -eq 0 ] && [ -z "${SWATCHLY_PRIVATE_ROOT:-}" ] && [ -w /run/lock ] &&
    exec 9>/run/lock/swatchly-package-test.lock && flock -n 9; then
    state=$(dpkg-query -W -f='${db:Status-Status}' swatchly 2>/dev/null || true)
    [ -z "$state" -o "$state" = not-installed ] && real=1
fi
if [ -n "$real" ]; then
    root=
    dpkg=(dpkg)
    echo "installing $deb on this machine"
else
    root=$tmp/root
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
    touch "$root/var/lib/dpkg/status"
    # Its dependencies are this machine's, outside the private root's records.
    dpkg=(dpkg --root="$root" --force-not-root --force-depends --force-bad-path)
    echo "installing $deb into a private root"
fi
cleanups+=("${dpkg[*]} --purge swatchly >/dev/null 2>&1")
"${dpkg[@]}" -i "$deb" >"$tmp/dpkg.log" 2>&1 || fail "dpkg -i: $(cat "$tmp/dpkg.log")"

mapfile -t files < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||')
[ ${#files[@]} -gt 0 ] || fail "the package holds no files"
for f in "${files[@]}"; do
    [ -e "$root/$f" ] || fail "not installed: /$f"
done

# The menu entry's command, its field codes dropped: the installed program by its absolute path, as
# KWin matches a program to its entry by that path alone (not through PATH).
entry=$root/usr/share/applications/example.norvane.Swatchly.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry" | head -n 1)
read -r -a command <<<"${exec_line//%[a-zA-Z]/}"
[ ${#command[@]} -gt 0 ] || fail "the desktop entry has no command"
[ "${command[0]}" = /usr/bin/swatchly ] || fail "Exec=$exec_line does not name the installed program by its path"
command[0]=$root${command[0]}

start_x
home=$tmp/home
mkdir -p "$home"
HOME=$home XDG_CONFIG_HOME= "${command[@]}" 2>"$tmp/stderr" &
pid=$!
cleanups+=("kill $pid 2>/dev/null")
wid=$(find_window 20 --pid $pid --class swatchly)
[ -n "$wid" ] || fail "no window appeared: $(cat "$tmp/stderr")"
[ -z "${SWATCHLY_SHOT:-}" ] || import -window root "$SWATCHLY_SHOT"
grey=$(skin_pixels "$wid")
[ "$grey" -gt 2000 ] || fail "the window shows no skin ($grey grey pixels)"
echo "the installed program's window $wid is up, $grey pixels of its skin showing"

kill -TERM $pid
status=0
wait $pid || status=$?
[ $status -eq 0 ] || fail "the program ended with status $status: $(cat "$tmp/stderr")"
settings=$home/.config/swatchly/registry.reg
[ -s "$settings" ] || fail "no settings saved in $settings"

"${dpkg[@]}" -r swatchly >"$tmp/dpkg.log" 2>&1 || fail "dpkg -r: $(cat "$tmp/dpkg.log")"
for f in "${files[@]}"; do
    [ ! -e "$root/$f" ] || fail "left behind: /$f"
done
# Without a maintainer script a removal takes only the package's own files, never what lies in a home.
dpkg-deb -e "$deb" "$tmp/control" || fail "dpkg-deb -e could not read the package's control files"
for script in prerm postrm; do
    [ ! -e "$tmp/control/$script" ] || fail "the package has a $script, which may reach the user's files"
done
"${dpkg[@]}" --purge swatchly >/dev/null 2>&1
[ -z "$root" ] || [ -z "$(find "$root" -type f -not -path "$root/var/lib/dpkg/*")" ] ||
    fail "left behind in the private root: $(find "$root" -type f -not -path "$root/var/lib/dpkg/*")"
echo "removed: none of its ${#files[@]} files is left, and no removal script runs"
