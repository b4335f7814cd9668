#!/usr/bin/env bash
# Builds Swatchly and runs the whole test suite: headless unit tests and the real-X tests, which start
# their own X server (Xvfb on a free display) and stop it again, the Windows program's tests under
# Wine, each in a prefix of its own, the desktops' tests, the packages; then all of it again built with
# the sanitizers, and the fuzzing beside. Each part runs and reports whatever the others did; the
# command fails when any part failed.
# Usage: scripts/test.sh [PART...]   (every part when none is named: suite, sanitize, fuzz)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(suite sanitize fuzz)
for part in "${parts[@]}"; do
    case $part in suite | sanitize | fuzz) ;; *) echo "usage: $0 [suite] [sanitize] [fuzz]" >&2; exit 2 ;; esac
done
wants() { [[ " ${parts[*]} " == *" $1 "* ]]; }
. "$root/scripts/deps.sh"
ensure_test_packages

# The tests start every server, bus and desktop they use: none of the one this may run in.
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS XDG_RUNTIME_DIR
# As many tests at once as there are cores, up to 8; the desktops' and the packages' run alone.
jobs=$(( $(nproc) > 8 ? 8 : $(nproc) ))
failed=()
report=()
part_took=
# Runs a part, notes how it went and how long it took, and goes on whatever it did.
part() {
    local name=$1 start=$SECONDS status=0
    shift
    echo "=== $name" >&2
    "$@" || status=$?
    local took="$(( (SECONDS - start) / 60 )) min $(( (SECONDS - start) % 60 )) s"
    # A part that ran in the background says how long it ran itself.
    if [ -n "$part_took" ]; then took=$part_took; part_took=; fi
    if [ "$status" = 0 ]; then report+=("$name: passed ($took)"); else
        report+=("$name: FAILED ($took)")
        failed+=("$name")
    fi
}

# The settings file's parser and the menu's settings values are fuzzed for a minute between them beside
# the suite; its result is awaited at the end.
fuzz_log=$(mktemp)
if wants fuzz; then
    # In a process group of its own: a run stopped halfway ends it and the targets it runs.
    setsid bash -c 'began=$SECONDS; "$1" 60; status=$?; echo "the fuzzing ran for $((SECONDS - began)) s"; exit $status' \
        fuzzing "$root/scripts/fuzz.sh" >"$fuzz_log" 2>&1 &
    fuzzing=$!
    trap 'kill -- -"$fuzzing" 2>/dev/null || true; rm -f "$fuzz_log"' EXIT
else
    trap 'rm -f "$fuzz_log"' EXIT
fi

suite() {
    # The Windows program and its unit tests, cross-built; the suite runs them under Wine.
    "$root/scripts/build-windows.sh" || return 1
    # The tests and benchmarks on, whatever scripts/run.sh left in the build folder.
    build_swatchly "$root" "" -DSWATCHLY_TESTS=ON -DSWATCHLY_BENCH=ON -DSWATCHLY_WINE_TESTS=ON \
        -DSWATCHLY_PACKAGE_TESTS=ON || return 1
    (cd "$root/build" && ctest --output-on-failure --timeout 300 -j "$jobs")
}
# Again, with AddressSanitizer and UndefinedBehaviorSanitizer, in a folder of its own: the program and
# every test built as above, and any finding (an error, undefined behaviour, a float converted out of
# range, a leak of ours) fails. The packages hold no sanitizer build; the suite checks them.
sanitize() {
    cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSWATCHLY_BENCH=OFF \
        -DSWATCHLY_PACKAGE_TESTS=OFF \
        -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null || return 1
    cmake --build "$root/build-sanitize" -j "$(nproc)" || return 1
    (cd "$root/build-sanitize" &&
        LSAN_OPTIONS="suppressions=$root/tests/sanitize/lsan.supp:print_suppressions=0" \
            ctest --output-on-failure --timeout 300 -j "$jobs")
}
fuzz() {
    local status=0
    wait "$fuzzing" || status=$?
    cat "$fuzz_log"
    local ran
    ran=$(sed -n 's/^the fuzzing ran for \([0-9]*\) s$/\1/p' "$fuzz_log")
    [ -n "$ran" ] && part_took="$((ran / 60)) min $((ran % 60)) s"
    return "$status"
}

wants suite && part "the suite" suite
wants sanitize && part "the suite built with the sanitizers" sanitize
wants fuzz && part "the fuzzing" fuzz
echo >&2
printf 'swatchly: %s\n' "${report[@]}" >&2
if [ ${#failed[@]} -gt 0 ]; then
    echo "swatchly: the test run FAILED: $(printf '%s; ' "${failed[@]}" | sed 's/; $//')" >&2
    exit 1
fi
echo "swatchly: every part passed" >&2
