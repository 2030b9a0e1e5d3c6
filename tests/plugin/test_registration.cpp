/*
 * Compares what vorl::HostRegistration::describe returns for a fresh VorlProcessor with literal
 * values, and checks that its components are mono to mono and stereo to stereo. The literals are
 * written out here instead of taken from the plug-in's own constants, so a changed identifier,
 * code or latency fails a test.
 */
#include "HostRegistration.h"
#include "PluginDescription.h"
#include "VorlProcessor.h"

#include <gtest/gtest.h>

TEST (HostRegistration, DescribesTheEffectAsAnAaxHostSeesIt)
{
    VorlProcessor processor;
    const auto r = vorl::HostRegistration::describe (processor);

    EXPECT_EQ (r.effectIdentifier, "com.tamberlow.vorl");
    EXPECT_EQ (r.pluginName, "Vorl");
    EXPECT_EQ (r.manufacturer, "Tamberlow");
    EXPECT_EQ (r.packageNames, juce::StringArray ({ "A guitar compressor on one knob, from clean squeeze to wrecked.", "Vorl" }));
    // The version is packed one byte per part: 0.1.2 gives 0 * 65536 + 1 * 256 + 2 = 258, the same
    // number the next line checks in decimal.
    EXPECT_EQ (r.packageVersion, 0x000102u);
    EXPECT_EQ (r.packageVersion, 258u);
    EXPECT_EQ (r.category, 2);
    EXPECT_EQ (r.pageTableFile, "VorlPageTables.xml");
    EXPECT_EQ (r.moduleName, "Vorl.aaxplugin");
    EXPECT_FALSE (r.midiInput || r.midiOutput || r.sideChainInput);
    EXPECT_EQ (r.meterCount, 0);
    EXPECT_EQ (r.bypassParameterName, "Master Bypass");
    EXPECT_EQ (r.bypassParameterId, "MasterBypassID");
    EXPECT_EQ (r.latencySamples, 47);
    EXPECT_EQ (juce::String (vorl::description::version), "0.1.2");
}

TEST (HostRegistration, OneComponentPerAcceptedStemPair)
{
    VorlProcessor processor;
    const auto r = vorl::HostRegistration::describe (processor);

    // ASSERT stops the test here on a wrong count, because the lines below index components 0 and
    // 1 directly.
    ASSERT_EQ (r.components.size(), 2u);
    EXPECT_EQ (r.components[0].input, juce::AudioChannelSet::mono());
    EXPECT_EQ (r.components[0].output, juce::AudioChannelSet::mono());
    EXPECT_EQ (r.components[1].input, juce::AudioChannelSet::stereo());
    EXPECT_EQ (r.components[1].output, juce::AudioChannelSet::stereo());

    for (const auto& c : r.components)
    {
        EXPECT_EQ (c.manufacturerCode, 0x546d6272u);   // 'Tmbr'
        EXPECT_EQ (c.productCode, 0x566f726cu);        // 'Vorl'
        EXPECT_NE (c.nativeId, c.audioSuiteId);
    }
    // Two components sharing an identifier would be indistinguishable by it, so the ids must
    // differ between the stem pairs as well as within one.
    EXPECT_NE (r.components[0].nativeId, r.components[1].nativeId);
    // No component for mono in, stereo out or any surround format.
    for (const auto& c : r.components)
        EXPECT_EQ (c.input, c.output);
}
