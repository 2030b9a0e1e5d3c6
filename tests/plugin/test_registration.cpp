#include "PluginDescription.h"
#include "VorlProcessor.h"

#include <gtest/gtest.h>

#include <cstdint>

// What an AAX host is told comes from the build-time values and the processor's answers, read
// by the framework's wrapper; these tests hold both where no AAX SDK is.
namespace
{
// A four-character code as the 32-bit value hosts compare: first letter most significant.
std::uint32_t fourCharCode (const char* code)
{
    return (std::uint32_t (std::uint8_t (code[0])) << 24) | (std::uint32_t (std::uint8_t (code[1])) << 16)
         | (std::uint32_t (std::uint8_t (code[2])) << 8) | std::uint32_t (std::uint8_t (code[3]));
}

// The stem formats an AAX host offers.
juce::Array<juce::AudioChannelSet> stemFormats()
{
    using Set = juce::AudioChannelSet;
    return { Set::mono(), Set::stereo(), Set::createLCR(), Set::createLCRS(), Set::quadraphonic(),
             Set::create5point0(), Set::create5point1(), Set::create6point0(), Set::create6point1(),
             Set::create7point0SDDS(), Set::create7point1SDDS(), Set::create7point0(), Set::create7point1(),
             Set::create7point0point2(), Set::create7point1point2(), Set::ambisonic (1), Set::ambisonic (2),
             Set::ambisonic (3) };
}
} // namespace

TEST (HostRegistration, BuildTimeValues)
{
    namespace d = vorl::description;
    EXPECT_STREQ (d::name, "Vorl");
    EXPECT_STREQ (d::text, "A guitar compressor on one knob, from clean squeeze to wrecked.");
    EXPECT_STREQ (d::manufacturer, "Tamberlow");
    EXPECT_STREQ (d::version, "0.1.2");
    EXPECT_EQ (d::versionCode, 258u);
    EXPECT_EQ (fourCharCode (d::manufacturerCode), 0x546d6272u);   // 'Tmbr'
    EXPECT_EQ (fourCharCode (d::productCode), 0x566f726cu);        // 'Vorl'
    EXPECT_STREQ (d::aaxPageTableFile, "VorlPageTables.xml");
}

TEST (HostRegistration, ProcessorAnswersTheWrapperReads)
{
    VorlProcessor processor;
    EXPECT_EQ (processor.getName(), "Vorl");
    EXPECT_FALSE (processor.acceptsMidi() || processor.producesMidi());
    EXPECT_EQ (processor.getBusCount (true), 1);   // no side chain
    EXPECT_EQ (processor.getBypassParameter(), nullptr);   // so the wrapper adds the host's master bypass
    EXPECT_EQ (processor.getLatencySamples(), 47);

    // One component per accepted pair of main stem formats: mono and stereo, each to itself.
    juce::Array<std::pair<juce::AudioChannelSet, juce::AudioChannelSet>> accepted;
    juce::Array<std::int32_t> ids;
    for (const auto& input : stemFormats())
    {
        for (const auto& output : stemFormats())
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (input);
            layout.outputBuses.add (output);
            if (! processor.checkBusesLayoutSupported (layout))
                continue;
            accepted.add ({ input, output });
            ids.addIfNotAlreadyThere (processor.getAAXPluginIDForMainBusConfig (input, output, false));
            ids.addIfNotAlreadyThere (processor.getAAXPluginIDForMainBusConfig (input, output, true));
        }
    }
    using Set = juce::AudioChannelSet;
    ASSERT_EQ (accepted.size(), 2);
    EXPECT_TRUE (accepted[0] == std::make_pair (Set::mono(), Set::mono()));
    EXPECT_TRUE (accepted[1] == std::make_pair (Set::stereo(), Set::stereo()));
    EXPECT_EQ (ids.size(), 4);   // native and AudioSuite, per component, all distinct
}
