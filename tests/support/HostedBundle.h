#pragma once

// Vorl's plug-in bundles, loaded through the framework's own plug-in hosting as a host loads them.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vorl::test
{
enum class Format { vst3, lv2 };

std::string formatName (const testing::TestParamInfo<Format>& info);

// The formats this build makes bundles of: VST3 everywhere, LV2 where it is built (not Windows).
std::vector<Format> builtFormats();

// The bundle the build made: the VST3 bundle folder (on Windows the module inside it, which the
// framework's host there loads) or the LV2 bundle folder.
juce::File builtBundle (Format format);

// One format's description of the plug-in in a bundle, from which instances are made. An LV2
// bundle is found by the plug-in's URI among the bundles of the folder that holds it.
class HostedBundle
{
public:
    explicit HostedBundle (Format format) : HostedBundle (format, builtBundle (format)) {}
    HostedBundle (Format format, const juce::File& bundle);

    // What the host was asked for (the VST3 path or the LV2 URI), for messages.
    const juce::String identifier;
    // Every description found for the identifier; Vorl's bundles hold exactly one.
    juce::OwnedArray<juce::PluginDescription> descriptions;

    std::unique_ptr<juce::AudioPluginInstance> instantiate (double rate = 48000.0, int block = 512) const;
    juce::String lastError() const { return error; }

private:
    std::unique_ptr<juce::AudioPluginFormat> pluginFormat;
    mutable juce::String error;
};

// The knob, found by its name as a host's generic editor shows it.
juce::AudioProcessorParameter* knobOf (juce::AudioProcessor& processor);
} // namespace vorl::test
