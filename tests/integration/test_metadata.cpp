// The LV2 bundle's metadata as a host's LV2 library reads it (lilv's lv2info).

#include "HostedBundle.h"

#include <gtest/gtest.h>

namespace
{
// What lv2info says about the plug-in with only the built bundle and the LV2 core bundle
// (lv2core, whose data names the plug-in classes) on LV2_PATH.
juce::String lv2info()
{
    const juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    vorl::test::builtBundle (vorl::test::Format::lv2).createSymbolicLink (folder.getFile().getChildFile ("Vorl.lv2"), true);
    juce::File (VORL_LV2_CORE_BUNDLE).createSymbolicLink (folder.getFile().getChildFile ("core.lv2"), true);
    juce::ChildProcess child;
    if (! child.start (juce::StringArray { "env", "LV2_PATH=" + folder.getFile().getFullPathName(), VORL_LV2INFO, VORL_LV2_URI }))
        return {};
    const auto text = child.readAllProcessOutput();
    child.waitForProcessToFinish (30000);
    folder.getFile().deleteRecursively();
    return child.getExitCode() == 0 ? text : juce::String();
}

// The value lv2info prints after "Key:", or on the next line when that one has none.
juce::String field (const juce::String& text, const juce::String& key)
{
    const auto lines = juce::StringArray::fromLines (text);
    for (auto i = 0; i < lines.size(); ++i)
        if (lines[i].trimStart().startsWith (key + ":"))
        {
            const auto value = lines[i].fromFirstOccurrenceOf (":", false, false).trim();
            return value.isEmpty() ? lines[i + 1].trim() : value;
        }
    return "(absent)";
}
} // namespace

TEST (Lv2Metadata, ReadsAsAHostReadsIt)
{
    const auto text = lv2info();
    ASSERT_TRUE (text.startsWith (VORL_LV2_URI)) << "lv2info found no plug-in:\n" << text;

    EXPECT_EQ (field (text, "Name"), "Vorl");
    // Hosts sort by the class, as they do by the VST3's Fx|Dynamics.
    EXPECT_EQ (field (text, "Class"), "Compressor Plugin");
    EXPECT_EQ (field (text, "Author"), "Tamberlow");
    EXPECT_EQ (field (text, "Author Homepage"), VORL_SITE_URL);
    // No address is given; an empty one would read as the ttl file's own path.
    EXPECT_EQ (field (text, "Author Email"), "(absent)");
    EXPECT_EQ (field (text, "Has latency").upToFirstOccurrenceOf (",", false, false), "yes");
    EXPECT_EQ (field (text, "Presets"), "Default");

    // Two audio inputs and two outputs, one stereo pair each way.
    auto audioIn = 0, audioOut = 0;
    for (const auto& port : juce::StringArray::fromTokens (text.replace ("\tPort ", "\x01"), "\x01", ""))
    {
        if (! port.contains ("lv2core#AudioPort"))
            continue;
        audioIn += port.contains ("lv2core#InputPort") ? 1 : 0;
        audioOut += port.contains ("lv2core#OutputPort") ? 1 : 0;
    }
    EXPECT_EQ (audioIn, 2);
    EXPECT_EQ (audioOut, 2);
}
