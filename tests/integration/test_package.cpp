// The Debian package (`make package`) as a user's machine unpacks it: the plug-ins where hosts look, found and
// loaded from there; the manual pages, the desktop entry and its icons. lintian checks the rest (Lintian.cmake).

#include "HostedBundle.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <set>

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

    // A file of the package that Debian ships compressed (gzip), as text.
    static juce::String gunzipped (const juce::String& path)
    {
        juce::FileInputStream file (root.getChildFile (path));
        if (! file.openedOk())
            return {};
        juce::GZIPDecompressorInputStream text (&file, false, juce::GZIPDecompressorInputStream::gzipFormat);
        return text.readEntireStreamAsString();
    }

    // The package's one VST3 binary, in the bundle's folder for the build's architecture.
    static juce::File vst3Binary()
    {
        const auto found = root.getChildFile ("usr/lib/vst3/Vorl.vst3/Contents").findChildFiles (juce::File::findFiles, true, "Vorl.so");
        return found.size() == 1 ? found[0] : juce::File();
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
    EXPECT_EQ (field ("Version"), "0.1.2");
    EXPECT_EQ (field ("Section"), "sound");
    EXPECT_TRUE (field ("Description").startsWith ("Guitar compressor on one knob, from clean squeeze to wrecked\n")) << field ("Description");
    // Worked out from the binaries: the C++ runtime and what the framework and the tools link.
    const auto depends = field ("Depends");
    for (const auto* library : { "libc6", "libstdc++6", "libfreetype6", "libasound2", "libebur128-1" })
        EXPECT_TRUE (depends.contains (library)) << library << " missing from: " << depends;
    // JACK is opened at run time when it is there, never linked.
    EXPECT_FALSE (depends.contains ("jack")) << depends;
    EXPECT_EQ (field ("Suggests"), "libjack-jackd2-0 | libjack-0.125");

    const auto copyright = root.getChildFile ("usr/share/doc/vorl/copyright").loadFileAsString();
    EXPECT_TRUE (copyright.contains ("Files: *\nCopyright: 2026-2027 Tamberlow\nLicense: GPL-3\n")) << copyright;
    EXPECT_TRUE (copyright.contains ("/usr/share/common-licenses/GPL-3")) << copyright;

    // The changelog's latest entry is this version's.
    const auto changelog = gunzipped ("usr/share/doc/vorl/changelog.gz");
    EXPECT_TRUE (changelog.startsWith ("vorl (" + field ("Version") + ") ")) << changelog;
}

// Stripped in the package, as Debian ships binaries; the build's own keep their symbols for
// debuggers and profilers.
TEST_F (Package, StripsItsBinariesAndLeavesTheBuildsAlone)
{
    const auto described = [] (const juce::File& binary) {
        return vorl::test::runProgram ({ VORL_FILE, "-b", binary.getFullPathName() }).output;
    };
    const std::pair<juce::File, juce::File> binaries[] = {
        { root.getChildFile ("usr/bin/Vorl"), juce::File (VORL_BUILT_STANDALONE) },
        { root.getChildFile ("usr/bin/vorl-render"), juce::File (VORL_BUILT_RENDER) },
        { root.getChildFile ("usr/lib/lv2/Vorl.lv2/libVorl.so"), juce::File (VORL_BUILT_LV2) },
    };
    for (const auto& [packaged, built] : binaries)
    {
        EXPECT_TRUE (described (packaged).contains (", stripped")) << described (packaged);
        EXPECT_TRUE (described (built).contains ("not stripped")) << described (built);
    }
    EXPECT_TRUE (described (vst3Binary()).contains (", stripped")) << described (vst3Binary());
}

TEST_F (Package, PutsEachPartWhereLinuxLooksForIt)
{
    EXPECT_TRUE (vst3Binary().getParentDirectory().getFileName().endsWith ("-linux")) << vst3Binary().getFullPathName();
    for (const auto* path : { "usr/lib/lv2/Vorl.lv2/manifest.ttl", "usr/lib/lv2/Vorl.lv2/libVorl.so", "usr/bin/Vorl", "usr/bin/vorl-render" })
        EXPECT_TRUE (root.getChildFile (path).existsAsFile()) << path;
    for (const auto* program : { "usr/bin/Vorl", "usr/bin/vorl-render" })
        EXPECT_EQ (::access (root.getChildFile (program).getFullPathName().toRawUTF8(), X_OK), 0) << program << " is not executable";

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

namespace
{
// The options a text names: --long ones and -j, in a manual page once roff's escapes are read.
std::set<juce::String> optionsIn (const juce::String& text)
{
    std::set<juce::String> options;
    auto plain = text.replace ("\\-", "-");
    for (const auto* font : { "\\fB", "\\fI", "\\fR", "\\fP" })
        plain = plain.replace (font, "");
    for (const auto& word : juce::StringArray::fromTokens (plain, " \t\n[](),|\"", ""))
    {
        const auto option = word.initialSectionContainingOnly ("-abcdefghijklmnopqrstuvwxyz");
        if ((option.startsWith ("--") && option.length() > 2) || option == "-j")
            options.insert (option);
    }
    return options;
}

juce::String joined (const std::set<juce::String>& options)
{
    juce::StringArray list;
    for (const auto& o : options)
        list.add (o);
    return list.joinIntoString (" ");
}
} // namespace

// vorl-render's manual page documents every option its --help names, and none it does not.
TEST_F (Package, ManualPagesCarryTheVersionAndFollowTheHelpText)
{
    const auto help = vorl::test::runProgram ({ root.getChildFile ("usr/bin/vorl-render").getFullPathName(), "--help" });
    ASSERT_EQ (help.exitCode, 0) << help.output;
    const auto page = gunzipped ("usr/share/man/man1/vorl-render.1.gz");
    EXPECT_EQ (joined (optionsIn (page)), joined (optionsIn (help.output)));
    EXPECT_GT (optionsIn (help.output).size(), 10u) << "the help text's options were not read: " << help.output;

    for (const auto* name : { "vorl-render", "Vorl" })
    {
        const auto text = gunzipped (juce::String ("usr/share/man/man1/") + name + ".1.gz");
        EXPECT_TRUE (text.startsWith (".TH " + juce::String (name).toUpperCase() + " 1 \"\" \"Vorl " + field ("Version") + "\""))
            << text.substring (0, 100);
    }
}

// The desktop lists the standalone: an entry desktop-file-validate accepts, for the program the
// package puts on the path, with its icon at each of the usual hicolor sizes.
TEST_F (Package, DesktopEntryStartsTheStandaloneUnderItsIcon)
{
    const auto entry = root.getChildFile ("usr/share/applications/vorl.desktop");
    const auto validated = vorl::test::runProgram ({ VORL_DESKTOP_FILE_VALIDATE, entry.getFullPathName() });
    EXPECT_EQ (validated.exitCode, 0) << validated.output;
    EXPECT_TRUE (validated.output.isEmpty()) << validated.output;

    juce::StringPairArray keys;
    for (const auto& line : juce::StringArray::fromLines (entry.loadFileAsString()))
        if (line.contains ("="))
            keys.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
    EXPECT_TRUE (root.getChildFile ("usr/bin").getChildFile (keys["Exec"]).existsAsFile()) << keys["Exec"];
    // The window's class (the application's name), by which docks match it to the entry.
    EXPECT_EQ (keys["StartupWMClass"], "Vorl");

    for (const auto size : { 16, 22, 24, 32, 48, 64, 128, 256 })
    {
        const auto icon = root.getChildFile ("usr/share/icons/hicolor/" + juce::String (size) + "x" + juce::String (size) + "/apps/" + keys["Icon"] + ".png");
        const auto image = juce::ImageFileFormat::loadFrom (icon);
        ASSERT_TRUE (image.isValid()) << icon.getFullPathName();
        EXPECT_EQ (image.getWidth(), size);
        EXPECT_EQ (image.getHeight(), size);
        // Drawn on a rounded tile: the desktop shows through at the corners, not in the middle.
        EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 128) << size;
        EXPECT_EQ (image.getPixelAt (size / 2, size / 2).getAlpha(), 255) << size;
    }
}
