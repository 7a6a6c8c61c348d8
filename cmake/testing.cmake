# GoogleTest and the one way every test program of the tree is built and listed.
enable_testing()
if(WIN32)
    # Debian's googletest package ships the sources, built here with the cross compiler.
    set(VESPARO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, for cross builds")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${VESPARO_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
    find_package(GTest REQUIRED)
    # The tests that run the 32-bit Windows build under Wine skip, saying so, where it is not.
    set(VESPARO_WINDOWS_BIN_DIR ${PROJECT_SOURCE_DIR}/build-windows-i686/bin CACHE PATH
        "The 32-bit Windows build's programs, for the tests that run them under Wine")
endif()
include(GoogleTest)

# vesparo_test(NAME SOURCES... [LABELS LABEL...] [PROPERTIES KEY VALUE...]): a GoogleTest program
# over the core and the test support; PROPERTIES are set on each of its tests after the defaults.
# LABELS say what its tests need beyond the build, so that `ctest -L unit` runs in seconds
# anywhere: unit (nothing: the default), process (the real program or other processes), display
# (an X server, a Wayland compositor or Qt's offscreen platform), root (namespaces, mounts, raw
# frames; skipped without it), wine (Wine, which every test of a Windows build runs under and so
# carries). Under Wine and in Linux cross builds, discovery lists a program's tests just before
# they run, not while it is built: a first run of the build's Wine prefix takes several seconds to
# make it, and a Linux cross build's programs run only in a root of their architecture.
function(vesparo_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LABELS;PROPERTIES")
    add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE vesparo_test_support GTest::gtest_main)
    if(WIN32)
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
            PROPERTIES TIMEOUT 300 ${arg_PROPERTIES})
    elseif(CMAKE_CROSSCOMPILING)
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
            PROPERTIES TIMEOUT 600 ${arg_PROPERTIES})
    else()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 ${arg_PROPERTIES})
    endif()
    vesparo_label_discovered_tests(${name} ${arg_LABELS})
endfunction()

# vesparo_label_discovered_tests(NAME [LABEL...]): labels for the tests gtest_discover_tests found
# in the program NAME. A list cannot pass through its PROPERTIES, which flatten it into further
# property names, so a file CTest reads after the discovered tests sets them.
function(vesparo_label_discovered_tests name)
    vesparo_test_labels(labels ${ARGN})
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${file} "if(DEFINED ${name}_TESTS)\n"
                       "    set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\")\n"
                       "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# vesparo_test_labels(VARIABLE [LABEL...]): the labels of a test, for tests made without
# vesparo_test: unit when none are given, and wine besides in a Windows build.
function(vesparo_test_labels variable)
    set(labels ${ARGN})
    if(NOT labels)
        set(labels unit)
    endif()
    if(WIN32)
        list(APPEND labels wine)
        list(REMOVE_DUPLICATES labels)
    endif()
    set(${variable} "${labels}" PARENT_SCOPE)
endfunction()
