include (GoogleTest)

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
    if (CMAKE_CROSSCOMPILING)
        return()   # tests/cross/ chooses what runs under the emulator
    endif()
    gtest_discover_tests (${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 600 ${ARG_PROPERTIES})
endfunction()
