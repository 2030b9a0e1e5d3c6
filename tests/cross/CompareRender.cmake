# cmake -DEMULATOR=... -DRENDER=... -DNATIVE_EMULATOR=... -DNATIVE_RENDER=... -DCLIP=... -DKNOB=...
#       -DFOLDER=... -P CompareRender.cmake
# Renders CLIP at KNOB with both builds' vorl-render, each under its emulator, and requires the
# two files to be the same bytes.
file (REMOVE_RECURSE "${FOLDER}")
file (MAKE_DIRECTORY "${FOLDER}")
foreach (build IN ITEMS "" NATIVE_)
    set (out "${FOLDER}/${build}render.wav")
    execute_process (COMMAND ${${build}EMULATOR} "${${build}RENDER}" "${CLIP}" "${out}" --knob ${KNOB} --quiet
                     RESULT_VARIABLE result ERROR_VARIABLE errors)
    if (NOT result EQUAL 0)
        message (FATAL_ERROR "${${build}RENDER} failed (${result}): ${errors}")
    endif()
endforeach()
execute_process (COMMAND "${CMAKE_COMMAND}" -E compare_files "${FOLDER}/render.wav" "${FOLDER}/NATIVE_render.wav"
                 RESULT_VARIABLE differ)
if (NOT differ EQUAL 0)
    message (FATAL_ERROR "knob ${KNOB}: the arm64 render differs from the native baseline form's (${FOLDER})")
endif()
file (SIZE "${FOLDER}/render.wav" bytes)
message (STATUS "knob ${KNOB}: the same ${bytes} bytes")
