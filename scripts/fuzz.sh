#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# each for its share of a bounded time from its seed corpus. Fails on any crash, leak, timeout or
# out-of-memory.
# Usage: scripts/fuzz.sh [SECONDS]   (60 when not given; the whole run's fuzzing time, split between the
# targets, the settings file's parser taking half and the menu's settings values the rest)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
. "$root/scripts/deps.sh"
ensure_packages cmake make "${FUZZ_PACKAGES[@]}"
build="$root/build-fuzz"
cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
# The store file's parser has by far the most ground to cover: it takes half of the time.
registry_seconds=$(( (seconds + 1) / 2 ))
declare -A share=([registry]=$registry_seconds [menu_settings]=$(( seconds - registry_seconds > 0 ? seconds - registry_seconds : 1 )))
for target in registry menu_settings; do
    # New inputs go to a folder of the run's own; the checked-in seeds stay as they are.
    mkdir -p "$work/$target"
    # A smaller quarantine than the sanitizer's own, so the memory limit bounds what the parser takes.
    if ASAN_OPTIONS=quarantine_size_mb=32 "$build/${target}_fuzz" "$work/$target" "$root/fuzz/corpus/$target" -max_total_time="${share[$target]}" \
        -timeout=10 -rss_limit_mb=512 -max_len=65536 -print_final_stats=1 -artifact_prefix="$work/" \
        >"$build/$target.log" 2>&1; then
        runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$build/$target.log")
        rss=$(grep -o 'rss: [0-9]*Mb' "$build/$target.log" | tail -1)
        echo "fuzz $target: passed, $runs runs in ${share[$target]}s, peak $rss"
    else
        status=1
        echo "fuzz $target: FAILED; its log is $build/$target.log" >&2
        tail -40 "$build/$target.log" >&2
        for found in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
            [ -e "$found" ] && cp "$found" "$build/" && echo "the input is kept as $build/$(basename "$found")" >&2
        done
    fi
done
exit $status
