# `make package`: a Debian package that puts the plug-ins where Linux hosts look for them, with
# the standalone and vorl-render on the path, their manual pages, and a desktop entry for the
# standalone. CPack's DEB generator; dpkg-shlibdeps works out the run-time dependencies from the
# binaries. The package's own files are in packaging/; lintian checks the result (tests).

include (GNUInstallDirs)

install (DIRECTORY $<GENEX_EVAL:$<TARGET_PROPERTY:Vorl_VST3,JUCE_PLUGIN_ARTEFACT_FILE>> DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install (DIRECTORY $<GENEX_EVAL:$<TARGET_PROPERTY:Vorl_LV2,JUCE_PLUGIN_ARTEFACT_FILE>> DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
install (TARGETS Vorl_Standalone vorl-render RUNTIME DESTINATION bin)

# The package strips what it installs (CPACK_STRIP_FILES), as Debian's dh_strip does; the build's
# own binaries keep their symbols. install (TARGETS) would strip the programs only: the plug-ins'
# libraries come in with their bundle folders.
install (CODE "
    if (CMAKE_INSTALL_DO_STRIP)
        set (root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
        file (GLOB_RECURSE libraries \"\${root}/lib/vst3/Vorl.vst3/*.so\" \"\${root}/lib/lv2/Vorl.lv2/*.so\")
        foreach (binary IN LISTS libraries ITEMS \"\${root}/bin/Vorl\" \"\${root}/bin/vorl-render\")
            execute_process (COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment
                                     --remove-section=.note \"\${binary}\" COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()")

# Manual pages and the changelog, compressed as Debian ships them (gzip -9n: no name or time
# inside, so the same text gives the same bytes).
find_program (VORL_GZIP gzip REQUIRED)
set (vorl_packaging_dir "${PROJECT_BINARY_DIR}/packaging")
set (vorl_compressed)
foreach (page Vorl vorl-render)
    configure_file (packaging/man/${page}.1.in "${vorl_packaging_dir}/${page}.1" @ONLY)
    list (APPEND vorl_compressed "${vorl_packaging_dir}/${page}.1")
endforeach()
configure_file (packaging/changelog "${vorl_packaging_dir}/changelog" COPYONLY)
list (APPEND vorl_compressed "${vorl_packaging_dir}/changelog")
set (vorl_compressed_outputs)
foreach (file IN LISTS vorl_compressed)
    add_custom_command (OUTPUT "${file}.gz"
        COMMAND "${VORL_GZIP}" -9nkf "${file}"
        DEPENDS "${file}"
        VERBATIM)
    list (APPEND vorl_compressed_outputs "${file}.gz")
endforeach()
add_custom_target (vorl_package_files ALL DEPENDS ${vorl_compressed_outputs})

install (FILES "${vorl_packaging_dir}/Vorl.1.gz" "${vorl_packaging_dir}/vorl-render.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install (FILES "${vorl_packaging_dir}/changelog.gz" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vorl)
configure_file (packaging/copyright.in "${vorl_packaging_dir}/copyright" @ONLY)
install (FILES "${vorl_packaging_dir}/copyright" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vorl)
install (FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME vorl)

# The standalone in the desktop's menus, under the vice's knob.
install (FILES packaging/vorl.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach (size 16 22 24 32 48 64 128 256)   # as tools/art/icons.py draws them
    install (FILES packaging/icons/vorl-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME vorl.png)
endforeach()

set (CPACK_GENERATOR DEB)
set (CPACK_PACKAGE_NAME vorl)
set (CPACK_PACKAGE_VENDOR Tamberlow)
# The maker gives no e-mail address; lintian's complaint is overridden, with that reason, in the
# package (packaging/lintian-overrides).
set (CPACK_PACKAGE_CONTACT Tamberlow)
set (CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "Guitar compressor on one knob, from clean squeeze to wrecked")
set (CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set (CPACK_PACKAGING_INSTALL_PREFIX /usr)
set (CPACK_STRIP_FILES ON)
set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set (CPACK_DEBIAN_PACKAGE_SECTION sound)
set (CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VORL_SITE_URL}")
set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The standalone opens libjack at run time when it is there, so JACK is suggested, not required.
set (CPACK_DEBIAN_PACKAGE_SUGGESTS "libjack-jackd2-0 | libjack-0.125")
# The summary is the synopsis (no article, no full stop, as Debian's policy has it), this the
# rest, in lines of at most 80 characters.
string (CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Vorl is a compressor for mono and stereo guitar tracks with one knob from 0\n"
    "to 100. Up to 60 it squeezes harder and harder while holding the level; past\n"
    "60 louder notes come out quieter and the output stage is driven into its\n"
    "rails and its transformer.\n"
    "This package holds the VST3 and LV2 plug-ins, the standalone application Vorl\n"
    "(on ALSA or JACK) and vorl-render, which renders audio files through the\n"
    "plug-in.")
include (CPack)
