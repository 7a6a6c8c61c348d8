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

# vesparo_test(NAME SOURCES... [PROPERTIES KEY VALUE...]): a GoogleTest program over the core and
# the test support; PROPERTIES are set on each of its tests after the defaults. Under Wine and in
# Linux cross builds, discovery lists a program's tests just before they run, not while it is
# built: a first run of the build's Wine prefix takes several seconds to make it, and a Linux
# cross build's programs run only in a root of their architecture.
function(vesparo_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" PROPERTIES)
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
endfunction()
