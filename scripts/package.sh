#!/usr/bin/env bash
# Builds Swatchly's packages into dist/: the Debian package, swatchly_<version>_amd64.deb, and for
# Windows the installer swatchly-<version>-win32-setup.exe and the portable swatchly-<version>-win32.zip,
# each from a release build of its own (build-package/, build-package-win32/). Installs what it needs
# first; safe to run again.
# Usage: scripts/package.sh [deb|windows]   (both when none is named; "deb" needs no cross tools)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
what=${1:-all}
case $what in
    all | deb | windows) ;;
    *)
        echo "usage: scripts/package.sh [deb|windows]" >&2
        exit 2
        ;;
esac
. "$root/scripts/deps.sh"
mkdir -p "$root/dist"
built=()

if [ "$what" != windows ]; then
    ensure_packages "${BUILD_PACKAGES[@]}" "${DEB_PACKAGE_PACKAGES[@]}"
    # Debian's own hardening flags, as its packages are built with.
    build=$root/build-package
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
        cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSWATCHLY_TESTS=OFF -DSWATCHLY_BENCH=OFF >/dev/null
    cmake --build "$build" -j "$(nproc)" >/dev/null
    rm -f "$build"/dist/*.deb
    (cd "$build" && cpack -G DEB >/dev/null)
    built+=("$build"/dist/*.deb)
fi

if [ "$what" != deb ]; then
    ensure_packages "${WINDOWS_PACKAGES[@]}" "${WINDOWS_PACKAGE_PACKAGES[@]}"
    # The 32-bit Windows program, cross-built with mingw-w64; makensis makes the installer.
    win=$root/build-package-win32
    cmake -S "$root" -B "$win" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i686-w64-mingw32.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DSWATCHLY_TESTS=OFF >/dev/null
    cmake --build "$win" -j "$(nproc)" >/dev/null
    rm -f "$win"/dist/*.exe "$win"/dist/*.zip
    (cd "$win" && cpack >/dev/null)
    built+=("$win"/dist/*.exe "$win"/dist/*.zip)
fi

for f in "${built[@]}"; do
    cp "$f" "$root/dist/"
    echo "swatchly: built dist/$(basename "$f") ($(stat -c %s "$f") bytes)" >&2
done
