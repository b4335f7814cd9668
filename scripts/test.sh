#!/usr/bin/env bash
# Builds Swatchly and runs the whole test suite: headless unit tests and the real-X tests, which start
# their own X server (Xvfb on a free display) and stop it again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build_swatchly "$root"
# The real-X tests must not talk to the desktop this may run on.
unset DISPLAY WAYLAND_DISPLAY
cd "$root/build"
ctest --output-on-failure --timeout 300 -j "$(( $(nproc) > 8 ? 8 : $(nproc) ))"
