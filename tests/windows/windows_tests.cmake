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
    target_link_libraries(${name} PRIVATE vesparo_monitor vesparo_line_list GTest::gtest_main)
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
target_link_libraries(windows_locale_tests PRIVATE vesparo_monitor GTest::gtest_main)
gtest_discover_tests(windows_locale_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)

# What the Linux-side Wine tests run in their namespaces.
add_executable(interface_probe windows/interface_probe.cpp)
target_link_libraries(interface_probe PRIVATE vesparo_monitor)
add_executable(status_driver windows/status_driver.cpp)
target_link_libraries(status_driver PRIVATE vesparo_monitor vesparo_line_list)

# The real vesparo.exe while Windows readers and a Linux-side one read its Status.lx, and the
# faults that stop it, under Wine on an X server of their own; about a minute.
add_executable(status_readers_test windows/status_readers_test.cpp ${PROJECT_SOURCE_DIR}/windows/tests/vesparo_process.cpp)
vesparo_headers(status_readers_test PRIVATE windows)
target_link_libraries(status_readers_test PRIVATE vesparo_monitor GTest::gtest_main ws2_32)
add_dependencies(status_readers_test vesparo)
add_test(NAME StatusFileReaders
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/status_readers.sh
                 ${PROJECT_SOURCE_DIR}/windows/tests/run_under_wine.sh $<TARGET_FILE:status_readers_test>)
set_tests_properties(StatusFileReaders PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)

# How long a replacement of Status.lx takes while a reader reads it: a benchmark, not a test.
add_executable(status_file_timing windows/status_file_timing.cpp)
target_link_libraries(status_file_timing PRIVATE vesparo_monitor vesparo_line_list)
