#!/bin/sh
# Builds the fuzz targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer, and runs
# each for a while (20 s unless given) from its seed corpus, as many at once as there are cores
# (each is one thread) up to four, so the whole run takes the time of one target per batch.
# New inputs go to build-fuzz/corpus, never into the tree's seeds. Prints each target's final
# coverage; any crash, sanitizer report or failed assertion fails the run.
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-20}"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DVESPARO_FUZZ=ON -DVESPARO_SANITIZE=ON \
      -DVESPARO_BUILD_APP=OFF -DVESPARO_BUILD_TESTS=OFF -DVESPARO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target vesparo_fuzz

targets=""
for binary in build-fuzz/bin/*_fuzz; do
    targets="$targets $(basename "$binary" _fuzz)"
done

run_one() {
    target="$1"
    mkdir -p "build-fuzz/corpus/$target"
    if "build-fuzz/bin/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
            -artifact_prefix="build-fuzz/$target-" "build-fuzz/corpus/$target" "fuzz/corpus/$target" \
            >"build-fuzz/$target.log" 2>&1; then
        echo 0 >"build-fuzz/$target.status"
    else
        echo 1 >"build-fuzz/$target.status"
    fi
}

# Each holds up to about 650 MB (most of it AddressSanitizer's), so at most four run at once.
at_once="$(nproc)"
if [ "$at_once" -gt 4 ]; then
    at_once=4
fi
failed=0
set -- $targets
while [ "$#" -gt 0 ]; do
    batch=""
    while [ "$#" -gt 0 ] && [ "$(echo $batch | wc -w)" -lt "$at_once" ]; do
        batch="$batch $1"
        shift
    done
    echo "fuzzing$batch for $seconds s"
    for target in $batch; do
        run_one "$target" &
    done
    wait
    for target in $batch; do
        if [ "$(cat "build-fuzz/$target.status")" != 0 ]; then
            echo "$target FAILED:"
            tail -50 "build-fuzz/$target.log"
            failed=1
        else
            printf '%s: %s; %s\n' "$target" \
                "$(grep -Eo 'cov: [0-9]+' "build-fuzz/$target.log" | tail -1)" \
                "$(grep -E '^stat::(number_of_executed_units|new_units_added)' "build-fuzz/$target.log" | tr '\n' ' ')"
        fi
    done
done
exit "$failed"
