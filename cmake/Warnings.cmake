set (VORL_STRICT_WARNINGS
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wimplicit-fallthrough -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-align -Wnull-dereference -Wdouble-promotion)
if (VORL_WERROR)
    list (APPEND VORL_STRICT_WARNINGS -Werror)
endif()

# Strict warnings, as errors, on a target whose sources are all ours.
function (vorl_strict_warnings target)
    target_compile_options (${target} PRIVATE ${VORL_STRICT_WARNINGS})
endfunction()

# The same on chosen sources, for targets that also compile framework sources (the plug-in
# wrappers); call it in the directory that adds the sources.
function (vorl_strict_sources)
    set_source_files_properties (${ARGN} PROPERTIES COMPILE_OPTIONS "${VORL_STRICT_WARNINGS}")
endfunction()
