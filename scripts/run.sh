#!/usr/bin/env bash
# Builds Swatchly (installing what the build needs) and starts it on the current X display.
# Usage: scripts/run.sh [--build-only]   (--build-only: builds, needs no display, starts nothing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_only=0
[ "${1:-}" = --build-only ] && build_only=1
if [ "$build_only" = 0 ] && [ -z "${DISPLAY:-}" ]; then
    echo "swatchly: no X display (DISPLAY is not set); run it inside an X11 session." >&2
    exit 2
fi
. "$root/scripts/deps.sh"
# Only what building and running needs; scripts/test.sh adds the test libraries.
ensure_packages "${BUILD_PACKAGES[@]}"
build_swatchly "$root" swatchly -DSWATCHLY_TESTS=OFF -DSWATCHLY_BENCH=OFF
[ "$build_only" = 1 ] && exit 0
exec "$root/build/swatchly"
