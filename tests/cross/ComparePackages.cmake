# cmake -DCPACK=... -DDPKG_DEB=... -DCONFIG=<build>/CPackConfig.cmake -DNATIVE_CONFIG=<native>/CPackConfig.cmake
#       -DFOLDER=... -P ComparePackages.cmake
# Makes both builds' Debian packages and requires the cross build's to be of its own architecture
# and to hold the same files as the native one, the VST3's folder for its processor named as such.
file (REMOVE_RECURSE "${FOLDER}")
foreach (build IN ITEMS cross native)
    set (config "${CONFIG}")
    if (build STREQUAL "native")
        set (config "${NATIVE_CONFIG}")
    endif()
    execute_process (COMMAND "${CPACK}" -G DEB --config "${config}" -B "${FOLDER}/${build}"
                     RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if (NOT result EQUAL 0)
        message (FATAL_ERROR "cpack failed for ${config} (${result}): ${output}")
    endif()
    file (GLOB package "${FOLDER}/${build}/*.deb")
    execute_process (COMMAND "${DPKG_DEB}" --field "${package}" Architecture OUTPUT_VARIABLE ${build}_arch
                     OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process (COMMAND "${DPKG_DEB}" --contents "${package}" OUTPUT_VARIABLE listing)
    # The names alone: the last field of each line.
    string (REGEX REPLACE "[^\n]* \\./([^\n]*)" "\\1" ${build}_files "${listing}")
    message (STATUS "${package}: ${${build}_arch}")
endforeach()

if (NOT cross_arch STREQUAL "arm64" OR NOT native_arch STREQUAL "amd64")
    message (FATAL_ERROR "the packages are for ${cross_arch} and ${native_arch}, not arm64 and amd64")
endif()
string (REPLACE "/x86_64-linux/" "/aarch64-linux/" native_files "${native_files}")
if (NOT cross_files STREQUAL native_files)
    message (FATAL_ERROR "the arm64 package's files differ from the amd64 one's:\n${cross_files}\nagainst\n${native_files}")
endif()
if (NOT cross_files MATCHES "usr/lib/vst3/Vorl.vst3/Contents/aarch64-linux/Vorl.so")
    message (FATAL_ERROR "no arm64 VST3 binary in the package:\n${cross_files}")
endif()
