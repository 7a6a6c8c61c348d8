#!/bin/sh
# Builds the benchmarks with optimisation and runs them all; prints a table at the end.
# Needs root for the namespaces of 10 to 3,000 links; without it only the machine's own
# interfaces are measured. VESPARO_BENCH_SIZES="10 100" picks other sizes.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVESPARO_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target vesparo_bench vesparo_iftable vesparo
exec build-bench/bin/vesparo_bench "$@"
