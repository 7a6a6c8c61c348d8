# What the Linux cross toolchain files share: Debian's cross compiler for VESPARO_CROSS_TRIPLE
# (g++-<triple>), building against a root of the target architecture's Debian packages given as
# -DCMAKE_SYSROOT=<root>. Qt's build tools (moc, rcc, uic) are the build machine's own, from its
# qt6-base-dev-tools. Test programs do not run on the build machine: CTest discovers their tests
# when it runs them, in a root of the target architecture (tools/ci-architectures.sh).
if(NOT CMAKE_SYSROOT)
    message(FATAL_ERROR "give the target's Debian root: -DCMAKE_SYSROOT=<root>")
endif()
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${VESPARO_CROSS_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${VESPARO_CROSS_MULTIARCH})

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The build machine's multiarch folder, where its Qt keeps the tools' CMake packages.
execute_process(COMMAND dpkg-architecture -qDEB_BUILD_MULTIARCH
                OUTPUT_VARIABLE vesparo_build_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${vesparo_build_multiarch}/cmake)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${CMAKE_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR} ${CMAKE_SYSROOT}/usr/lib/${VESPARO_CROSS_MULTIARCH}/pkgconfig:${CMAKE_SYSROOT}/usr/share/pkgconfig)
