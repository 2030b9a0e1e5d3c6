// The Debian package (`make package`) as a user's machine unpacks it: the plug-ins where hosts look, found and
// loaded from there.

#include "HostedBundle.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
// The package the package_build test made, unpacked into a scratch folder once for all cases.
class Package : public testing::Test
{
protected:
    // Runs once, before the first case. A failure is kept as text in problem rather than asserted
    // here, so SetUp can fail each case with the same reason.
    static void SetUpTestSuite()
    {
        const auto debs = juce::File (VORL_PACKAGE_FOLDER).findChildFiles (juce::File::findFiles, false, "*.deb");
        // Exactly one package is needed: with none there is nothing to unpack, and with two the
        // one tested would depend on the order of the listing.
        if (debs.size() != 1)
        {
            problem = juce::String (debs.size()) + " packages in " VORL_PACKAGE_FOLDER "; the package_build test makes one";
            return;
        }
        deb = debs[0];
        // createTempFile only picks an unused name in the temp folder; the next line makes the
        // folder.
        folder = juce::File::createTempFile ("vorl-package-test");
        folder.createDirectory();
        root = folder.getChildFile ("root");
        // dpkg-deb -x only extracts the file tree, without installing anything, so /usr/bin/Vorl
        // becomes root/usr/bin/Vorl.
        const auto unpacked = vorl::test::runProgram ({ VORL_DPKG_DEB, "-x", deb.getFullPathName(), root.getFullPathName() });
        if (unpacked.exitCode != 0)
            problem = "dpkg-deb -x failed:\n" + unpacked.output;
    }

    static void TearDownTestSuite() { folder.deleteRecursively(); }

    // A fatal failure in SetUp keeps the case's body from running, so the cases use deb and root
    // without checking them again.
    void SetUp() override { ASSERT_TRUE (problem.isEmpty()) << problem; }

    // Asks dpkg-deb for one control field. The trim drops the closing newline, so values compare
    // whole.
    static juce::String field (const juce::String& name)
    {
        return vorl::test::runProgram ({ VORL_DPKG_DEB, "-f", deb.getFullPathName(), name }).output.trim();
    }

    // Static because googletest makes a new fixture object for each case while the unpacked tree
    // is shared by them all.
    static inline juce::File folder, deb, root;
    static inline juce::String problem;
};
} // namespace

TEST_F (Package, DeclaresWhatItIsAndWhatItNeeds)
{
    EXPECT_EQ (field ("Package"), "vorl");
    // This literal has to move with the package's version.
    EXPECT_EQ (field ("Version"), "0.1.2");
    EXPECT_EQ (field ("Section"), "sound");
    EXPECT_TRUE (field ("Description").startsWith ("A guitar compressor on one knob, from clean squeeze to wrecked")) << field ("Description");
    // Worked out from the binaries: the C++ runtime and what the framework and the tools link.
    const auto depends = field ("Depends");
    // Searched as substrings, so version bounds and suffixed package names such as libasound2t64
    // match too.
    for (const auto* library : { "libc6", "libstdc++6", "libfreetype6", "libasound2", "libebur128-1" })
        EXPECT_TRUE (depends.contains (library)) << library << " missing from: " << depends;

    const auto copyright = root.getChildFile ("usr/share/doc/vorl/copyright").loadFileAsString();
    // The newline pins the end of the licence name: "GPL-3+" would not match.
    EXPECT_TRUE (copyright.contains ("License: GPL-3\n")) << copyright;
    EXPECT_TRUE (copyright.contains ("/usr/share/common-licenses/GPL-3")) << copyright;
}

TEST_F (Package, PutsEachPartWhereLinuxLooksForIt)
{
    for (const auto* path : { "usr/lib/vst3/Vorl.vst3/Contents/x86_64-linux/Vorl.so", "usr/lib/lv2/Vorl.lv2/manifest.ttl",
                              "usr/lib/lv2/Vorl.lv2/libVorl.so", "usr/bin/Vorl", "usr/bin/vorl-render" })
        EXPECT_TRUE (root.getChildFile (path).existsAsFile()) << path;
    for (const auto* program : { "usr/bin/Vorl", "usr/bin/vorl-render" })
        EXPECT_EQ (::access (root.getChildFile (program).getFullPathName().toRawUTF8(), X_OK), 0) << program << " is not executable";

    // Running the unpacked program also shows that its shared libraries resolve on this machine.
    const auto help = vorl::test::runProgram ({ root.getChildFile ("usr/bin/vorl-render").getFullPathName(), "--help" });
    EXPECT_EQ (help.exitCode, 0) << help.output;
    EXPECT_TRUE (help.output.startsWith ("usage: vorl-render")) << help.output;
}

TEST_F (Package, LV2IsFoundByItsUriOnThePackagesPath)
{
    const auto lv2 = root.getChildFile ("usr/lib/lv2");
    // LV2_PATH names only the unpacked folder, so bundles installed on the machine stay out of the
    // list and the output is a single URI.
    const auto listed = vorl::test::runProgram ({ "env", "LV2_PATH=" + lv2.getFullPathName(), VORL_LV2LS });
    ASSERT_EQ (listed.exitCode, 0) << listed.output;
    EXPECT_EQ (listed.output.trim(), VORL_LV2_URI);

    const vorl::test::HostedBundle bundle (vorl::test::Format::lv2, lv2.getChildFile ("Vorl.lv2"));
    auto instance = bundle.instantiate();
    ASSERT_NE (instance, nullptr) << bundle.lastError();
    EXPECT_EQ (instance->getName(), "Vorl");
}

TEST_F (Package, VST3LoadsFromWhereItIsInstalled)
{
    const vorl::test::HostedBundle bundle (vorl::test::Format::vst3, root.getChildFile ("usr/lib/vst3/Vorl.vst3"));
    ASSERT_EQ (bundle.descriptions.size(), 1) << bundle.identifier;
    // Shows that the copy described is the one in the unpacked tree, not another installed on the
    // machine.
    EXPECT_TRUE (bundle.descriptions[0]->fileOrIdentifier.startsWith (root.getFullPathName()));
    auto instance = bundle.instantiate();
    ASSERT_NE (instance, nullptr) << bundle.lastError();
    EXPECT_EQ (instance->getName(), "Vorl");

    // It processes: a click comes out after the plug-in's latency.
    instance->prepareToPlay (48000.0, 256);
    // One sample of 0.5 in each channel and silence after it, so the index of the output's peak is
    // the delay. With 47 samples of latency the click falls inside this one block of 256.
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    buffer.setSample (0, 0, 0.5f);
    buffer.setSample (1, 0, 0.5f);
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);
    EXPECT_EQ (instance->getLatencySamples(), 47);
    // The strict comparison keeps the earliest of equal peaks. Silent output leaves the index at
    // 0, which fails against 47.
    auto peak = 0;
    for (auto i = 0; i < 256; ++i)
        if (std::abs (buffer.getSample (0, i)) > std::abs (buffer.getSample (0, peak)))
            peak = i;
    EXPECT_EQ (peak, 47);
    instance->releaseResources();
}
