// A host on the framework's plug-in hosting, run as a child process by the unload tests.
//
// usage: plugin-unload-host vst3 ROUNDS   the VST3 loaded, instantiated twice, played, its editor
//                                         opened and closed, deleted and unloaded, ROUNDS times
//        plugin-unload-host formats       the VST3 and the LV2 in one process: both play, the LV2
//                                         is unloaded while the VST3 plays on, then loaded again
//                                         and left playing when the VST3 instances are deleted
// It exits 0 only if every step went through, the unloaded library is no longer mapped, and
// (for vst3) the plug-in's threads have all ended.

#include "HostedBundle.h"
#include "MessageLoop.h"
#include "UnloadChecks.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
using vorl::test::Format;
using vorl::test::HostedBundle;

[[noreturn]] void fail (const std::string& what)
{
    std::fprintf (stderr, "plugin-unload-host: %s\n", what.c_str());
    std::exit (1);
}

constexpr int blockLength = 256;

// One instance playing a sine; play() returns its output of the last block.
struct Player
{
    explicit Player (const HostedBundle& bundle) : instance (bundle.instantiate (48000.0, blockLength))
    {
        if (instance == nullptr)
            fail ("no instance from " + bundle.identifier.toStdString() + ": " + bundle.lastError().toStdString());
        instance->setPlayConfigDetails (2, 2, 48000.0, blockLength);
        instance->prepareToPlay (48000.0, blockLength);
    }

    ~Player()
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    const juce::AudioBuffer<float>& play (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockLength; ++i)
                    buffer.setSample (c, i, 0.3f * std::sin (static_cast<float> (played + i) * 0.05f));
            instance->processBlock (buffer, midi);
            played += blockLength;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockLength; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        fail ("the output is not finite");
        }
        return buffer;
    }

    void showEditor()
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        if (editor == nullptr)
            fail ("no editor");
        editor->setVisible (true);
        vorl::test::runMessageLoopFor (120);
        instance->editorBeingDeleted (editor.get());
        editor.reset();
        vorl::test::runMessageLoopFor (10);
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::AudioBuffer<float> buffer { 2, blockLength };
    juce::MidiBuffer midi;
    int played = 0;
};

bool same (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < 2; ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * blockLength) != 0)
            return false;
    return true;
}

const std::string vst3Library = "Vorl.so", lv2Library = "libVorl.so";

void vst3Rounds (int rounds)
{
    const int threadsBefore = vorl::test::threadsBeforeThePlugin();
    for (int round = 0; round < rounds; ++round)
    {
        {
            // The framework keeps a VST3 module loaded until it shuts down, as a host quitting
            // or closing its last plug-in window does.
            const juce::ScopedJuceInitialiser_GUI framework;
            HostedBundle bundle (Format::vst3);
            auto first = std::make_unique<Player> (bundle);
            auto second = std::make_unique<Player> (bundle);
            if (! vorl::test::libraryMapped (vst3Library))
                fail ("the VST3 is not loaded");
            first->play (8);
            second->play (8);
            first->showEditor();
            (round % 2 == 0 ? first : second).reset();
            (first != nullptr ? first : second)->play (8);
        }
        if (vorl::test::libraryMapped (vst3Library))
            fail ("the VST3 is still mapped after round " + std::to_string (round));
        if (! vorl::test::threadsReturnTo (threadsBefore))
            fail (std::to_string (vorl::test::threadCount() - threadsBefore) + " threads of the VST3 still run after round " + std::to_string (round));
    }
}

void formats()
{
    const juce::ScopedJuceInitialiser_GUI framework;
    HostedBundle vst3 (Format::vst3);
    Player v (vst3), reference (vst3);
    {
        auto lv2 = std::make_unique<HostedBundle> (Format::lv2);
        auto l = std::make_unique<Player> (*lv2);
        if (! vorl::test::libraryMapped (vst3Library) || ! vorl::test::libraryMapped (lv2Library))
            fail ("the VST3 and the LV2 are not both loaded");
        for (int b = 0; b < 40; ++b)
        {
            const auto& fromVst3 = v.play (1);
            reference.play (1);
            if (! same (fromVst3, l->play (1)))
                fail ("the VST3 and the LV2 played differently at block " + std::to_string (b));
        }
        l.reset();
        lv2.reset();
    }
    if (vorl::test::libraryMapped (lv2Library))
        fail ("the LV2 is still mapped after its instance and its host are gone");
    for (int b = 0; b < 40; ++b)
        if (! same (v.play (1), reference.play (1)))
            fail ("the VST3 played differently after the LV2 was unloaded");

    HostedBundle lv2 (Format::lv2);
    Player l (lv2), lv2Reference (lv2);
    v.play (4);
    l.play (4);
    lv2Reference.play (4);
    v.instance.reset();
    reference.instance.reset();
    for (int b = 0; b < 40; ++b)
        if (! same (l.play (1), lv2Reference.play (1)))
            fail ("the LV2 played differently after the VST3 instances were deleted");
}
} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "vst3" && argc == 3)
        vst3Rounds (std::atoi (argv[2]));
    else if (mode == "formats")
        formats();
    else
        fail ("usage: plugin-unload-host vst3 ROUNDS | formats");
    std::printf ("plugin-unload-host: %s done\n", mode.c_str());
    return 0;
}
