#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <vector>

namespace vorl
{
// What an AAX host is told about the plug-in: the effect, its description and one processing
// component per supported pair of main stem formats. Built from the same build-time values and
// processor answers the framework's AAX wrapper uses, so it can be checked where no AAX SDK is.
struct HostRegistration
{
    struct Component
    {
        juce::AudioChannelSet input, output;
        std::uint32_t manufacturerCode = 0, productCode = 0;
        std::int32_t nativeId = 0, audioSuiteId = 0;
    };

    juce::String effectIdentifier, pluginName, manufacturer;
    juce::StringArray packageNames;
    std::uint32_t packageVersion = 0;
    int category = 0;
    juce::String pageTableFile, moduleName;
    std::vector<Component> components;
    bool midiInput = false, midiOutput = false, sideChainInput = false;
    int meterCount = 0;
    juce::String bypassParameterName, bypassParameterId;
    int latencySamples = 0;

    static HostRegistration describe (juce::AudioProcessor& processor);

    // The stem formats an AAX host offers, in the host's order.
    static juce::Array<juce::AudioChannelSet> stemFormats();
};
} // namespace vorl
