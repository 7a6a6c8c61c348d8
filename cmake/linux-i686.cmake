# Cross-builds Vesparo for 32-bit PC Linux (Debian's i386) with g++-i686-linux-gnu:
#   cmake -S . -B build-i386 --toolchain cmake/linux-i686.cmake -DCMAKE_SYSROOT=<i386 root>
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VESPARO_CROSS_TRIPLE i686-linux-gnu)
set(VESPARO_CROSS_MULTIARCH i386-linux-gnu)
set(VESPARO_DEBIAN_ARCHITECTURE i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
