#!/usr/bin/env bash
# Builds Swatchly and runs the whole test suite: headless unit tests and the real-X tests, which start
# their own X server (Xvfb on a free display) and stop it again, and the Windows program's tests under
# Wine, each in a prefix of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
# Wine's 32-bit part runs the Windows installer's test.
ensure_architecture i386
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" \
    "${WINE_PACKAGES[@]}" "${DEB_PACKAGE_PACKAGES[@]}" "${WINDOWS_PACKAGE_PACKAGES[@]}" "${PACKAGE_CHECK_PACKAGES[@]}"
# The Windows program and its unit tests, cross-built; the suite runs them under Wine.
"$root/scripts/build-windows.sh"
# The tests and benchmarks on, whatever scripts/run.sh left in the build folder.
build_swatchly "$root" "" -DSWATCHLY_TESTS=ON -DSWATCHLY_BENCH=ON -DSWATCHLY_WINE_TESTS=ON -DSWATCHLY_PACKAGE_TESTS=ON
# The settings file's parser and the menu's settings values are fuzzed for a minute between them beside
# the suite; its result is awaited at the end.
"$root/scripts/fuzz.sh" 60 &
fuzzing=$!
# A suite that fails first does not leave the fuzzer running behind it.
trap 'pkill -P "$fuzzing" 2>/dev/null || true; kill "$fuzzing" 2>/dev/null || true' EXIT
# The real-X tests must not talk to the desktop this may run on.
unset DISPLAY WAYLAND_DISPLAY
cd "$root/build"
ctest --output-on-failure --timeout 300 -j "$(( $(nproc) > 8 ? 8 : $(nproc) ))"
# Again, with AddressSanitizer and UndefinedBehaviorSanitizer, in a folder of its own: the program and
# every test built as above, and any finding (an error, undefined behaviour, a float converted out of
# range, a leak of ours) fails.
# The packages hold no sanitizer build; they were checked above.
cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSWATCHLY_BENCH=OFF -DSWATCHLY_PACKAGE_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$root/build-sanitize" -j "$(nproc)"
cd "$root/build-sanitize"
LSAN_OPTIONS="suppressions=$root/tests/sanitize/lsan.supp:print_suppressions=0" \
    ctest --output-on-failure --timeout 300 -j "$(( $(nproc) > 8 ? 8 : $(nproc) ))"
wait "$fuzzing"
