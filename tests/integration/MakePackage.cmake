# cmake -DCPACK=... -DCONFIG=<build>/CPackConfig.cmake -DFOLDER=... -P MakePackage.cmake
# Makes the Debian package afresh in FOLDER, so the folder holds exactly one.
file (REMOVE_RECURSE "${FOLDER}")
execute_process (COMMAND "${CPACK}" -G DEB --config "${CONFIG}" -B "${FOLDER}" RESULT_VARIABLE result)
if (NOT result EQUAL 0)
    message (FATAL_ERROR "cpack failed (${result})")
endif()
