# `make package ARCH=win64`: a zip with the VST3 bundle, the standalone, vorl-render and a README
# that says where a VST3 goes on Windows. Everything is linked statically and needs no DLL beside it.

configure_file (${PROJECT_SOURCE_DIR}/plugin/windows/README.txt.in ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)

install (DIRECTORY $<GENEX_EVAL:$<TARGET_PROPERTY:Vorl_VST3,JUCE_PLUGIN_ARTEFACT_FILE>> DESTINATION . USE_SOURCE_PERMISSIONS)
# CPACK_STRIP_FILES strips the installed targets; the plug-in module inside the bundle is stripped here.
install (CODE "execute_process (COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/Vorl.vst3/Contents/x86_64-win/Vorl.vst3\" COMMAND_ERROR_IS_FATAL ANY)")
install (TARGETS Vorl_Standalone vorl-render RUNTIME DESTINATION .)
install (FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

set (CPACK_GENERATOR ZIP)
set (CPACK_PACKAGE_NAME Vorl)
set (CPACK_PACKAGE_VENDOR "${VORL_MANUFACTURER}")
set (CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set (CPACK_PACKAGE_FILE_NAME Vorl-${PROJECT_VERSION}-win64)
set (CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set (CPACK_STRIP_FILES ON)
include (CPack)
