/*
 * Scans one plug-in bundle with the framework's hosting classes and makes instances from what the
 * scan finds. The constructor picks the host format and fills descriptions, and instantiate later
 * reads the first of them. A failed instantiate returns null and leaves its reason in error for
 * lastError.
 */
#include "HostedBundle.h"

namespace vorl::test
{
std::string formatName (const testing::TestParamInfo<Format>& info)
{
    return info.param == Format::vst3 ? "VST3" : "LV2";
}

#if VORL_HAS_LV2
std::vector<Format> builtFormats() { return { Format::vst3, Format::lv2 }; }

juce::File builtBundle (Format format)
{
    return juce::File (format == Format::vst3 ? VORL_VST3_BUNDLE : VORL_LV2_BUNDLE);
}

HostedBundle::HostedBundle (Format format, const juce::File& bundle)
    : identifier (format == Format::vst3 ? bundle.getFullPathName() : juce::String (VORL_LV2_URI))
{
    if (format == Format::vst3)
    {
        pluginFormat = std::make_unique<juce::VST3PluginFormat>();
    }
    else
    {
        pluginFormat = std::make_unique<juce::LV2PluginFormat>();
        // This scan has to come before findAllTypesForFile, which is given a URI and can match it
        // only against bundles the format has already loaded.
        pluginFormat->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
    }
    pluginFormat->findAllTypesForFile (descriptions, identifier);
}
#else
std::vector<Format> builtFormats() { return { Format::vst3 }; }

juce::File builtBundle (Format) { return juce::File (VORL_VST3_BUNDLE); }

HostedBundle::HostedBundle (Format, const juce::File& bundle)
    : identifier (bundle.getFullPathName()), pluginFormat (std::make_unique<juce::VST3PluginFormat>())
{
    pluginFormat->findAllTypesForFile (descriptions, identifier);
}
#endif

std::unique_ptr<juce::AudioPluginInstance> HostedBundle::instantiate (double rate, int block) const
{
    // Indexing an empty OwnedArray gives null, so without this check the dereference below would
    // crash instead of reporting what was looked for.
    if (descriptions.isEmpty())
    {
        error = "no plug-in found for " + identifier;
        return nullptr;
    }
    return pluginFormat->createInstanceFromDescription (*descriptions[0], rate, block, error);
}

juce::AudioProcessorParameter* knobOf (juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (100) == "Vorl")
            return parameter;
    return nullptr;
}
} // namespace vorl::test
