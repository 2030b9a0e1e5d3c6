# cmake -DLINTIAN=<lintian> -DPACKAGES=<a .deb or a folder of them> -P Lintian.cmake
# Debian's checker on built packages, of any architecture: fails on any error or warning that the
# package's own overrides (each with its reason) do not cover. Information tags do not count.
if (IS_DIRECTORY "${PACKAGES}")
    file (GLOB debs "${PACKAGES}/*.deb")
elseif (EXISTS "${PACKAGES}")
    set (debs "${PACKAGES}")
endif()
if (NOT debs)
    message (FATAL_ERROR "no package in ${PACKAGES}")
endif()
foreach (deb IN LISTS debs)
    execute_process (COMMAND "${LINTIAN}" --fail-on error,warning --tag-display-limit 0 "${deb}"
        RESULT_VARIABLE result OUTPUT_VARIABLE tags ERROR_VARIABLE tags)
    message ("${deb}:\n${tags}")
    if (NOT result EQUAL 0)
        message (FATAL_ERROR "lintian finds errors or warnings in ${deb} (exit ${result})")
    endif()
endforeach()
