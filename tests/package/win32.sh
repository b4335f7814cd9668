#!/usr/bin/env bash
# The Windows installer run silently under Wine in a prefix of the test's own: the program lands in the
# 32-bit program folder with a Start menu entry and an entry under the installed apps, starts from that
# Start menu entry and shows its window; the silent uninstaller then removes all of it but the
# settings. The portable ZIP holds the same program.
. "$(dirname "$0")/lib.sh"
setup=$dist/swatchly-${SWATCHLY_VERSION}-win32-setup.exe
zip=$dist/swatchly-${SWATCHLY_VERSION}-win32.zip
[ -f "$setup" ] || fail "no $setup"
[ -f "$zip" ] || fail "no $zip"

export HOME=$tmp/home WINEPREFIX=$tmp/prefix WINEARCH=win32 WINEDEBUG=-all
# No menu entries on this machine's desktop; no offer to fetch .NET or a browser engine.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
mkdir -p "$HOME"
start_x
openbox --sm-disable >/dev/null 2>&1 &
cleanups+=("kill $! 2>/dev/null")
cleanups+=("wineserver -k 2>/dev/null")
wineboot -i >/dev/null 2>&1 || fail "wineboot could not make the prefix"

win() { wine cmd /c "$@" 2>/dev/null | tr -d '\r'; }
unix_path() { winepath -u "$1" 2>/dev/null; }
reg_query() { wine reg query "$@" 2>/dev/null | tr -d '\r'; }

timeout 120 wine "$setup" /S || fail "the silent install failed"
folder=$(unix_path "$(win echo %ProgramFiles%)\\Swatchly")
[ -f "$folder/swatchly.exe" ] || fail "no swatchly.exe in the program folder $folder"
mkdir "$tmp/zip"
(cd "$tmp/zip" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
cmp "$folder/swatchly.exe" "$tmp/zip/swatchly-${SWATCHLY_VERSION}-win32/swatchly.exe" ||
    fail "the ZIP's swatchly.exe is not the installed one"
# The version information Windows shows of a file: the text after "ProductVersion".
product_version() { strings -el -n 3 "$1" | grep -A1 -x ProductVersion | sed -n 2p; }
[ "$(product_version "$folder/swatchly.exe")" = "$SWATCHLY_VERSION" ] ||
    fail "the program's version information is $(product_version "$folder/swatchly.exe"), not $SWATCHLY_VERSION"
[ "$(product_version "$setup")" = "$SWATCHLY_VERSION" ] ||
    fail "the installer's version information is $(product_version "$setup"), not $SWATCHLY_VERSION"

menu=$(unix_path "$(win echo %ProgramData%)\\Microsoft\\Windows\\Start Menu\\Programs\\Swatchly")
[ -f "$menu/Swatchly.lnk" ] || fail "no Start menu entry in $menu: $(ls "$menu" 2>&1)"

uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Swatchly Installer'
reg_query "$uninstall" >"$tmp/uninstall" || fail "no entry under the installed apps"
expect_value() {
    grep -q "^ *$1 *REG_SZ *$2\$" "$tmp/uninstall" || fail "installed apps: $1 is not $2: $(cat "$tmp/uninstall")"
}
expect_value DisplayName Swatchly
expect_value DisplayVersion "$SWATCHLY_VERSION"
expect_value Publisher Norvane
expect_value DisplayIcon '.*\\Swatchly\\swatchly\.exe'
expect_value UninstallString '"\(.*\\Swatchly\\Uninstall\.exe\)"'
uninstaller=$(sed -n 's/^ *UninstallString *REG_SZ *"\(.*\)"$/\1/p' "$tmp/uninstall")

# Started as the Start menu starts it.
wine start "$(win echo %ProgramData%)\\Microsoft\\Windows\\Start Menu\\Programs\\Swatchly\\Swatchly.lnk" \
    >/dev/null 2>&1 || fail "the Start menu entry did not start"
wid=$(find_window 30 --class swatchly.exe)
[ -n "$wid" ] || fail "no window appeared"
[ -z "${SWATCHLY_SHOT:-}" ] || import -window root "$SWATCHLY_SHOT"
grey=$(skin_pixels "$wid")
[ "$grey" -gt 2000 ] || fail "the window shows no skin ($grey grey pixels)"
echo "the installed program's window $wid is up, $grey pixels of its skin showing"

# Ended from its exit glyph, it saves its settings in the registry.
eval "$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(X|Y)=')"
xdotool mousemove $((X + 51)) $((Y + 72)) click 1
for ((i = 0; i < 100; i++)); do
    [ -z "$(xdotool search --onlyvisible --class swatchly.exe 2>/dev/null)" ] && break
    sleep 0.1
done
[ -z "$(xdotool search --onlyvisible --class swatchly.exe 2>/dev/null)" ] || fail "the exit glyph did not end the program"
settings='HKLM\Software\Norvane\Swatchly'
for ((i = 0; i < 50; i++)); do
    reg_query "$settings" /v Left >/dev/null && break
    sleep 0.1
done
reg_query "$settings" >"$tmp/settings.before" || fail "no settings saved in $settings"

# The uninstaller hands over to a copy of itself and returns at once: wait for what it removes.
timeout 60 wine "$uninstaller" /S || fail "the silent uninstall failed"
for ((i = 0; i < 300; i++)); do
    [ ! -e "$folder" ] && [ ! -e "$menu" ] && break
    sleep 0.1
done
[ ! -e "$folder" ] || fail "the program folder is left: $(ls -A "$folder")"
[ ! -e "$menu" ] || fail "the Start menu entry is left"
! reg_query "$uninstall" >/dev/null || fail "the entry under the installed apps is left"
! reg_query 'HKLM\Software\Norvane\Swatchly Installer' >/dev/null || fail "the installer's own key is left"
reg_query "$settings" >"$tmp/settings.after" || fail "the uninstall took the settings key"
grep -q 'REG_SZ' "$tmp/settings.after" && cmp -s "$tmp/settings.before" "$tmp/settings.after" ||
    fail "the uninstall changed the settings: $(cat "$tmp/settings.after")"
echo "uninstalled: the program folder, the Start menu entry and the installed-apps entry are gone, the settings stay"
