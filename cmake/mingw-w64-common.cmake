# What both MinGW-w64 toolchain files share; VESPARO_MINGW_TRIPLE names the target.
set(CMAKE_C_COMPILER ${VESPARO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VESPARO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VESPARO_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VESPARO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The oldest Windows supported is 7 SP1 (6.1). The headers then leave out what they mark as
# newer, so a call that would stop the program loading there fails to compile instead; and the PE
# header says 6.1 where the linker's default says 4.0 (NT 4), which the program never ran on.
set(VESPARO_WINDOWS_MIN_VERSION 6.1)
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601")
set(CMAKE_RC_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601")
set(vesparo_pe_versions "-Wl,--major-os-version,6,--minor-os-version,1,--major-subsystem-version,6,--minor-subsystem-version,1")

# One self-contained executable: libgcc, libstdc++ and winpthread linked in, so no DLL of the
# compiler's has to travel beside the program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static ${vesparo_pe_versions}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${vesparo_pe_versions}")

# Test programs run under Wine, in a prefix of this build's own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh ${CMAKE_BINARY_DIR}/wine-prefix)
