#!/usr/bin/env bash
# Builds Swatchly's packages into dist/: the Debian package, swatchly_<version>_amd64.deb, from a
# release build of its own (build-package/). Installs what it needs first; safe to run again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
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
for f in "$build"/dist/*.deb; do
    cp "$f" "$root/dist/"
    echo "swatchly: built dist/$(basename "$f")" >&2
done
