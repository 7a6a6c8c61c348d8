# What both MinGW-w64 toolchain files share; VESPARO_MINGW_TRIPLE names the target.
set(CMAKE_C_COMPILER ${VESPARO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VESPARO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VESPARO_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VESPARO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained executable: libgcc, libstdc++ and winpthread linked in, so no DLL of the
# compiler's has to travel beside the program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine, in a prefix of this build's own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh ${CMAKE_BINARY_DIR}/wine-prefix)
