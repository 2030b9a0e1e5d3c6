include (GoogleTest)

# vorl_add_test (name SOURCES a.cpp ... LIBRARIES lib ...)
# One GoogleTest binary; its cases are discovered when CTest runs (the Makefile runs CTest under
# Xvfb, so editor and kit tests get a real display).
function (vorl_add_test name)
    cmake_parse_arguments (ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable (${name} ${ARG_SOURCES})
    target_link_libraries (${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main)
    vorl_strict_warnings (${name})
    gtest_discover_tests (${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 600)
endfunction()
