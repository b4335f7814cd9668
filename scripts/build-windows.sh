#!/usr/bin/env bash
# Builds the 32-bit Windows program, build-win32/swatchly.exe, and its Wine-run unit tests with
# mingw-w64, installing the cross compiler and Wine (with its 32-bit part) first. Safe to run again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
ensure_architecture i386
ensure_packages "${WINDOWS_PACKAGES[@]}" "${WINE_PACKAGES[@]}"
cmake -S "$root" -B "$root/build-win32" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i686-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-win32" -j "$(nproc)"
echo "swatchly: built $root/build-win32/swatchly.exe" >&2
