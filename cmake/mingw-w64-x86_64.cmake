# Cross-builds Vesparo for 64-bit Windows with MinGW-w64 on Debian:
#   cmake -S . -B build-windows-x86_64 --toolchain cmake/mingw-w64-x86_64.cmake
# The -posix variants of the compilers, because std::thread and GoogleTest need their threads.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(VESPARO_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
