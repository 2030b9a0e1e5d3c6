# The JUCE modules compiled once into one static library that the plug-in, the editor, the kit,
# the tools and the tests all link. Hosting of VST3 and LV2 is compiled in for the integration
# test and the tools; the plug-in's own wrappers then use the SDK headers only.
add_library (vorl_framework STATIC)
add_library (vorl::framework ALIAS vorl_framework)

target_link_libraries (vorl_framework
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_audio_devices
        juce::juce_gui_extra
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::VORL_CODECS)

set (vorl_framework_definitions
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1)

target_compile_definitions (vorl_framework PUBLIC ${vorl_framework_definitions})

# On Linux the standalone offers JACK beside ALSA. The framework opens libjack at run time
# (dlopen), so only JACK's headers are needed here and nothing links it; its client is named
# after the product.
if (CMAKE_SYSTEM_NAME STREQUAL "Linux")
    find_path (VORL_JACK_INCLUDE_DIR jack/jack.h REQUIRED)
    target_include_directories (vorl_framework SYSTEM PRIVATE ${VORL_JACK_INCLUDE_DIR})
    target_compile_definitions (vorl_framework PRIVATE JUCE_JACK=1 JUCE_JACK_CLIENT_NAME="${PROJECT_NAME}")
endif()

# Consumers get the modules' definitions and headers (as system headers, so strict warnings stay
# on our own code) but not their sources, which live in this library only.
set (vorl_framework_modules
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_formats juce_audio_devices juce_audio_processors juce_audio_utils
    juce_dsp)
foreach (module IN LISTS vorl_framework_modules)
    target_compile_definitions (vorl_framework
        INTERFACE $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
    target_include_directories (vorl_framework SYSTEM
        INTERFACE $<TARGET_PROPERTY:juce::${module},INTERFACE_INCLUDE_DIRECTORIES>)
endforeach()

# Two checks are left out inside the framework, the rest stay on for it: its FLAC reader shifts
# negative values left (defined in C++20, done as expected by every compiler), and its channel
# sets keep discrete channels as values of the channel enum beyond its named ones (256 and up).
if (VORL_SANITIZE MATCHES "undefined")
    target_compile_options (vorl_framework PRIVATE -fno-sanitize=shift-base,enum)
endif()

set_target_properties (vorl_framework PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
