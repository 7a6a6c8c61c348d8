#!/bin/sh
# Builds the fuzz targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer, and runs
# each for a while (20 s unless given) from its seed corpus. New inputs go to build-fuzz/corpus,
# never into the tree's seeds.
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-20}"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DVESPARO_FUZZ=ON -DVESPARO_SANITIZE=ON \
      -DVESPARO_BUILD_APP=OFF -DVESPARO_BUILD_TESTS=OFF -DVESPARO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target netlink_fuzz table_fuzz text_fuzz
for target in netlink table text; do
    mkdir -p "build-fuzz/corpus/$target"
    log="build-fuzz/$target.log"
    echo "fuzzing $target for $seconds s"
    if ! "build-fuzz/bin/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix=build-fuzz/ \
            "build-fuzz/corpus/$target" "fuzz/corpus/$target" >"$log" 2>&1; then
        tail -50 "$log"
        exit 1
    fi
    grep -E "^stat::(number_of_executed_units|new_units_added)" "$log"
done
