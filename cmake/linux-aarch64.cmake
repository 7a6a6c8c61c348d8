# Cross-builds Vesparo for 64-bit ARM Linux (Debian's arm64) with g++-aarch64-linux-gnu:
#   cmake -S . -B build-arm64 --toolchain cmake/linux-aarch64.cmake -DCMAKE_SYSROOT=<arm64 root>
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VESPARO_CROSS_TRIPLE aarch64-linux-gnu)
set(VESPARO_CROSS_MULTIARCH aarch64-linux-gnu)
set(VESPARO_DEBIAN_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
