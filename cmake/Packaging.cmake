# `make package`: a Debian package that puts the plug-ins where Linux hosts look for them, with
# the standalone and vorl-render on the path. CPack's DEB generator; dpkg-shlibdeps works out the
# run-time dependencies from the binaries.

include (GNUInstallDirs)

install (DIRECTORY $<GENEX_EVAL:$<TARGET_PROPERTY:Vorl_VST3,JUCE_PLUGIN_ARTEFACT_FILE>> DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install (DIRECTORY $<GENEX_EVAL:$<TARGET_PROPERTY:Vorl_LV2,JUCE_PLUGIN_ARTEFACT_FILE>> DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
install (TARGETS Vorl_Standalone vorl-render RUNTIME DESTINATION bin)

set (vorl_copyright "${PROJECT_BINARY_DIR}/copyright")
file (WRITE "${vorl_copyright}"
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: Vorl\n"
    "Source: ${VORL_SITE_URL}\n\n"
    "Files: *\n"
    "Copyright: Tamberlow\n"
    "License: GPL-3\n"
    " On Debian systems the complete text of the GNU General Public License version 3 is in\n"
    " /usr/share/common-licenses/GPL-3.\n")
install (FILES "${vorl_copyright}" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vorl)

set (CPACK_GENERATOR DEB)
set (CPACK_PACKAGE_NAME vorl)
set (CPACK_PACKAGE_VENDOR Tamberlow)
set (CPACK_PACKAGE_CONTACT Tamberlow)
set (CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "A guitar compressor on one knob, from clean squeeze to wrecked")
set (CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set (CPACK_PACKAGING_INSTALL_PREFIX /usr)
set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set (CPACK_DEBIAN_PACKAGE_SECTION sound)
set (CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VORL_SITE_URL}")
set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build packages for the processor it builds for, not the host's.
if (CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set (CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()
# The summary is the synopsis (without the full stop Debian's policy leaves off), this the rest.
string (CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Vorl is a compressor for mono and stereo guitar tracks with one knob from 0 to 100. Up to 60\n"
    "it squeezes harder and harder while holding the level; past 60 louder notes come out quieter\n"
    "and the output stage is driven into its rails and its transformer.\n"
    "This package holds the VST3 and LV2 plug-ins, the standalone application Vorl and\n"
    "vorl-render, which renders audio files through the plug-in.")
include (CPack)
