# Every product target is built with hidden symbols, inline functions included, and a plug-in
# binary exports its format's entry points and nothing else (vorl_export_only). Two copies of
# the plug-in in one process, or the VST3 beside the LV2, then share no symbol: nothing of one
# binds into the other, and each can be unloaded. GCC's unique symbols are bound once per process
# whatever the visibility and keep a library from being unloaded, so none are made.
set (CMAKE_C_VISIBILITY_PRESET hidden)
set (CMAKE_CXX_VISIBILITY_PRESET hidden)
set (CMAKE_VISIBILITY_INLINES_HIDDEN ON)
if (CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options ($<$<COMPILE_LANGUAGE:CXX>:-fno-gnu-unique>)
endif()

# vorl_export_only (target symbol...): the target's binary exports only these C symbols.
function (vorl_export_only target)
    set (symbols ${ARGN})
    if (APPLE)
        list (TRANSFORM symbols PREPEND "_")
        list (JOIN symbols "\n" listed)
        set (file ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports)
        file (WRITE ${file} "${listed}\n")
        target_link_options (${target} PRIVATE "LINKER:-exported_symbols_list,${file}")
        set_property (TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${file})
    elseif (UNIX)
        list (JOIN symbols ";\n        " listed)
        set (file ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
        file (WRITE ${file} "{\n    global:\n        ${listed};\n    local:\n        *;\n};\n")
        target_link_options (${target} PRIVATE "LINKER:--version-script=${file}")
        set_property (TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${file})
    endif()
    # On Windows a library exports only what is marked for export: the wrappers' entry points.
endfunction()
