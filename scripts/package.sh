#!/usr/bin/env bash
# Builds Swatchly's packages into dist/: the Debian package, swatchly_<version>_amd64.deb, and for
# Windows the installer swatchly-<version>-win32-setup.exe and the portable swatchly-<version>-win32.zip,
# each from a release build of its own (build-package/, build-package-win32/). Installs what it needs
# first; safe to run again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
mkdir -p "$root/dist"

# Debian's own hardening flags, as its packages are built with.
build=$root/build-package
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSWATCHLY_TESTS=OFF -DSWATCHLY_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
rm -f "$build"/dist/*.deb
(cd "$build" && cpack -G DEB >/dev/null)

# The 32-bit Windows program, cross-built with mingw-w64; makensis makes the installer.
win=$root/build-package-win32
cmake -S "$root" -B "$win" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i686-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DSWATCHLY_TESTS=OFF >/dev/null
cmake --build "$win" -j "$(nproc)" >/dev/null
rm -f "$win"/dist/*.exe "$win"/dist/*.zip
(cd "$win" && cpack >/dev/null)

for f in "$build"/dist/*.deb "$win"/dist/*.exe "$win"/dist/*.zip; do
    cp "$f" "$root/dist/"
    echo "swatchly: built dist/$(basename "$f") ($(stat -c %s "$f") bytes)" >&2
done
