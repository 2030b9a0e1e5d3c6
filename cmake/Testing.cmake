include (GoogleTest)

# Under an emulator (Wine, for a Windows build) every test runs in the build's own Wine prefix,
# beside a Wine server that a fixture starts first (tests/windows): a server that a test started
# itself would keep the test's output open, and CTest would wait for it to exit. A crash ends the
# program instead of starting Wine's debugger.
function (vorl_emulated_test name)
    if (WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR)
        set_tests_properties (${name} PROPERTIES FIXTURES_REQUIRED wine
            ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml,winedbg.exe=")
    endif()
endfunction()

# vorl_add_test (name SOURCES a.cpp ... LIBRARIES lib ... [PROPERTIES name value ...])
# Binaries that link vorl::test_main get a main() with the framework's runtime set up; the others
# use GoogleTest's own.
# One GoogleTest binary; its cases are discovered when CTest runs (the Makefile runs CTest under
# Xvfb, so editor and kit tests get a real display).
function (vorl_add_test name)
    cmake_parse_arguments (ARG "" "" "SOURCES;LIBRARIES;PROPERTIES" ${ARGN})
    add_executable (${name} ${ARG_SOURCES})
    if ("vorl::test_main" IN_LIST ARG_LIBRARIES)
        target_link_libraries (${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest)
    else()
        target_link_libraries (${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main)
    endif()
    # Tests index freely with ints; the sign-conversion rule is kept for the shipped code.
    target_compile_options (${name} PRIVATE -Wall -Wextra -Wshadow -Wdouble-promotion $<$<BOOL:${VORL_WERROR}>:-Werror>)
    if (CMAKE_CROSSCOMPILING AND NOT WIN32)
        return()   # tests/cross/ chooses what runs under the emulator
    elseif (CMAKE_CROSSCOMPILING_EMULATOR)
        # Each run through the emulator (Wine) costs a second or so of start-up: one test per binary.
        add_test (NAME ${name} COMMAND ${name} --gtest_brief=1)
        set_tests_properties (${name} PROPERTIES TIMEOUT 600 ${ARG_PROPERTIES})
        vorl_emulated_test (${name})
    else()
        gtest_discover_tests (${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
            PROPERTIES TIMEOUT 600 ${ARG_PROPERTIES})
    endif()
endfunction()
