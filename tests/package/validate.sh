#!/usr/bin/env bash
# What the Debian package installs passes the desktop's own checks, lintian finds no error in it, and
# the project's one version number is the one each of them carries.
. "$(dirname "$0")/lib.sh"
id=example.norvane.Swatchly
deb=$dist/swatchly_${SWATCHLY_VERSION}_amd64.deb
[ -f "$deb" ] || fail "no $deb"

dpkg-deb -x "$deb" "$tmp/root"
share=$tmp/root/usr/share
[ -x "$tmp/root/usr/bin/swatchly" ] || fail "the program is not in usr/bin"

desktop-file-validate "$share/applications/$id.desktop" || fail "desktop-file-validate rejects the desktop entry"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" || fail "appstreamcli rejects the metadata"
zcat "$share/man/man1/swatchly.1.gz" >"$tmp/swatchly.1"
mandoc -T lint -W warning "$tmp/swatchly.1" || fail "mandoc finds faults in the manual page"

# The desktop entry's icon is there at every size, each picture as large as its folder says.
icon=$(sed -n 's/^Icon=//p' "$share/applications/$id.desktop")
for size in 16 22 24 32 48 64 128 256; do
    png=$share/icons/hicolor/${size}x${size}/apps/$icon.png
    file "$png" | grep -q "PNG image data, $size x $size," || fail "icon $size: $(file "$png")"
done

# One version everywhere.
[ "$(dpkg-deb -f "$deb" Version)" = "$SWATCHLY_VERSION" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
grep -q "<release version=\"$SWATCHLY_VERSION\" date=\"[0-9-]*\"" "$share/metainfo/$id.metainfo.xml" ||
    fail "the metadata's release is not $SWATCHLY_VERSION"
grep -q "^\.TH SWATCHLY 1 [0-9-]* \"Swatchly $SWATCHLY_VERSION\"" "$tmp/swatchly.1" ||
    fail "the manual page is not of $SWATCHLY_VERSION"
zcat "$share/doc/swatchly/changelog.gz" | head -n 1 | grep -q "^swatchly ($SWATCHLY_VERSION)" ||
    fail "the changelog's last entry is not $SWATCHLY_VERSION"

# Lintian's errors fail the test; the rest is shown.
status=0
lintian --no-cfg --fail-on error "$deb" >"$tmp/lintian" 2>&1 || status=$?
grep -v 'running with root privileges' "$tmp/lintian" || true
[ $status -ne 1 ] || fail "lintian reports errors"
[ $status -eq 0 ] || fail "lintian did not run (status $status)"
echo "the package's files, metadata and version are sound"
