# The Debian package: `cpack -G DEB` (or plain `cpack`) in the build tree makes
# vesparo_<version>_<arch>.deb, installing under /usr with its library dependencies found by
# dpkg-shlibdeps (from dpkg-dev). `cmake --install` installs the same licence, changelog and
# stripped binaries.

# A package depends on the library versions of the Debian release it is made on, so its version
# names that release as Debian's own updates do: 0.1.0+deb12 made on Debian 12, 0.1.0+deb13 on
# Debian 13, the later release's the greater, so upgrading the machine upgrades the program too.
# Elsewhere (a Debian without a release number, another system) the version is the plain one.
set(VESPARO_DEBIAN_RELEASE_SUFFIX "")
if(EXISTS /etc/os-release)
    file(STRINGS /etc/os-release os_id REGEX "^ID=")
    file(STRINGS /etc/os-release os_version_id REGEX "^VERSION_ID=")
    if(os_id STREQUAL "ID=debian" AND os_version_id MATCHES "^VERSION_ID=\"?([0-9]+)\"?$")
        set(VESPARO_DEBIAN_RELEASE_SUFFIX +deb${CMAKE_MATCH_1})
    endif()
endif()
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION}${VESPARO_DEBIAN_RELEASE_SUFFIX})

# The licence and the changelog, in /usr/share/doc/vesparo as Debian keeps them: the changelog
# compressed without a name or time stamp, so the same source makes the same package, its newest
# entry with the package's version.
set(VESPARO_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_custom_command(
    OUTPUT ${VESPARO_CHANGELOG_GZ}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debian
    COMMAND sh -c "sed \"1s/^\\(vesparo ([^)]*\\))/\\1$3)/\" \"$1\" | gzip -9nc >\"$2\""
            sh ${PROJECT_SOURCE_DIR}/debian/changelog ${VESPARO_CHANGELOG_GZ} "${VESPARO_DEBIAN_RELEASE_SUFFIX}"
    DEPENDS ${PROJECT_SOURCE_DIR}/debian/changelog
    VERBATIM)
add_custom_target(vesparo_changelog ALL DEPENDS ${VESPARO_CHANGELOG_GZ})
install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright ${VESPARO_CHANGELOG_GZ}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vesparo)

# A stripped install (the package's, `cmake --install --strip`) also drops the compiler's
# .comment and .note sections, as Debian's own packages do; these rules come after every
# binary's own.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        file(GLOB binaries \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${VESPARO_INSTALL_LIBDIR}/vesparo/*\")
        foreach(binary IN LISTS binaries)
            execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note \"\${binary}\"
                            COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vesparo)
set(CPACK_PACKAGE_CONTACT "The Vesparo developers <dev@vesparo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Watch the traffic and addresses of the network interfaces")
# Lines of at most 80 characters, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
    "A small window lists every network interface with its description, hardware\n"
    "address and the bytes it has received and sent, refreshed ten times a second,\n"
    "followed by the machine's IPv4 addresses. A Reset button counts the traffic\n"
    "from zero, and every refresh also writes the received and sent lines to\n"
    "Status.lx in the working folder.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Wayland platform plugin: without it the program runs through XWayland, as on X11.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
# A cross build's package is for the target's architecture (the build machine's is CPack's
# default), and its Depends come from the target's Debian root, the build's sysroot: CPack runs
# dpkg-shlibdeps there (which needs root), where the libraries are and dpkg knows their packages.
if(CMAKE_CROSSCOMPILING AND VESPARO_DEBIAN_ARCHITECTURE)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VESPARO_DEBIAN_ARCHITECTURE})
    set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack-cross.cmake)
    file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
         "set(SHLIBDEPS_EXECUTABLE \"${PROJECT_SOURCE_DIR}/cmake/debian-root-shlibdeps.sh\" \"${CMAKE_SYSROOT}\")\n")
endif()
include(CPack)
