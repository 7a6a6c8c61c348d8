# Cross-builds Vesparo for 32-bit Windows with MinGW-w64 on Debian:
#   cmake -S . -B build-windows-i686 --toolchain cmake/mingw-w64-i686.cmake
# The -posix variants of the compilers, because std::thread and GoogleTest need their threads.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(VESPARO_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
