// Loading and unloading the built plug-in binaries in child processes, with a second copy of the
// LV2 bundle installed beside the first, and what each binary exports.

#include "HostedBundle.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
using vorl::test::builtBundle;
using vorl::test::Format;
using vorl::test::runProgram;

constexpr const char* rounds = "20";

// Two copies of the built LV2 bundle, each in a folder of its own, as an installed package and a
// copy in ~/.lv2 are.
std::pair<juce::File, juce::File> twoLv2Copies()
{
    const auto root = juce::File (VORL_UNLOAD_FOLDER);
    std::pair<juce::File, juce::File> copies { root.getChildFile ("a"), root.getChildFile ("b") };
    for (const auto& folder : { copies.first, copies.second })
    {
        folder.deleteRecursively();
        EXPECT_TRUE (builtBundle (Format::lv2).copyDirectoryTo (folder.getChildFile ("Vorl.lv2")));
    }
    return copies;
}

TEST (Unload, Lv2ThroughLilvWithASecondCopyInstalled)
{
    const auto [a, b] = twoLv2Copies();
    const auto run = runProgram ({ VORL_LV2_UNLOAD_HOST, VORL_LV2_URI, a.getFullPathName(), b.getFullPathName(), rounds }, 300000);
    EXPECT_EQ (run.exitCode, 0) << run.output;
}

TEST (Unload, Vst3ThroughTheFrameworksHosting)
{
    const auto run = runProgram ({ VORL_PLUGIN_UNLOAD_HOST, "vst3", rounds }, 300000);
    EXPECT_EQ (run.exitCode, 0) << run.output;
}

TEST (Unload, OneFormatUnloadedWhileTheOtherPlaysOn)
{
    const auto run = runProgram ({ VORL_PLUGIN_UNLOAD_HOST, "formats" });
    EXPECT_EQ (run.exitCode, 0) << run.output;
}

// The symbols a binary's dynamic symbol table defines, but the ones the linker always adds.
std::set<std::string> exported (const juce::File& binary)
{
    const auto run = runProgram ({ VORL_NM, "-D", "--defined-only", "--format=posix", binary.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    std::set<std::string> names;
    for (const auto& line : juce::StringArray::fromLines (run.output))
    {
        const auto name = line.upToFirstOccurrenceOf (" ", false, false).toStdString();
        if (! name.empty() && name != "_edata" && name != "_end" && name != "__bss_start")
            names.insert (name);
    }
    return names;
}

TEST (Unload, EachBinaryExportsItsEntryPointsOnly)
{
    struct Case
    {
        juce::File binary;
        std::set<std::string> entryPoints;
    };
    const Case cases[] {
        { builtBundle (Format::vst3).getChildFile ("Contents/x86_64-linux/Vorl.so"), { "GetPluginFactory", "ModuleEntry", "ModuleExit" } },
        { builtBundle (Format::lv2).getChildFile ("libVorl.so"), { "lv2_descriptor", "lv2ui_descriptor" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (exported (c.binary), c.entryPoints) << c.binary.getFullPathName();
}
} // namespace
