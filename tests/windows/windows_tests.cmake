# The tests of the Windows build, run under Wine through the toolchain's emulator
# (tools/wine-run.sh with a prefix in the build folder).

# Debian's googletest package ships the sources, built here with the cross compiler.
set(VESPARO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, for cross builds")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${VESPARO_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# Discovery lists a program's tests just before they run (under Wine), not while it is built;
# a first run of the build's Wine prefix takes several seconds to make it.
function(vesparo_windows_test name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE vesparo_core vesparo_line_list GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)
endfunction()

# The core's platform-neutral tests, as on Linux.
vesparo_windows_test(core_tests
    text_test.cpp
    baseline_test.cpp
    cycle_test.cpp
    status_file_failure_test.cpp)

# The Windows sources themselves.
vesparo_windows_test(windows_tests
    windows/utf16_test.cpp
    windows/interface_table_test.cpp
    windows/planted_library_test.cpp
    windows/status_file_writer_test.cpp)

# A stand-in IPHLPAPI.DLL, in a folder of its own so that no program of the build loads it by
# accident; the planted-library test copies it beside a copy of the probe.
add_library(planted_iphlpapi SHARED windows/planted_iphlpapi.cpp)
set_target_properties(planted_iphlpapi PROPERTIES
    PREFIX ""
    OUTPUT_NAME IPHLPAPI
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/fixtures/planted)
# Exported under their plain names, as the system's own DLL exports them.
target_link_options(planted_iphlpapi PRIVATE -static -Wl,--kill-at)
add_dependencies(windows_tests planted_iphlpapi interface_probe)

# The user's separators are settings of the whole Wine prefix: this one runs alone.
add_executable(windows_locale_tests windows/number_separators_test.cpp)
target_link_libraries(windows_locale_tests PRIVATE vesparo_core GTest::gtest_main)
gtest_discover_tests(windows_locale_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)

# What the Linux-side Wine tests run in their namespaces.
add_executable(interface_probe windows/interface_probe.cpp)
target_link_libraries(interface_probe PRIVATE vesparo_core)
add_executable(status_driver windows/status_driver.cpp)
target_link_libraries(status_driver PRIVATE vesparo_core vesparo_line_list)
