// The audio thread must not allocate, free or lock: counted per call while a host would be busy
// around it (automation, bypass switching, a restore from the message thread, an open editor).

#include "AudioThreadCounter.h"
#include "HostedBundle.h"
#include "MessageLoop.h"
#include "CreateEditor.h"
#include "VorlProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <thread>

namespace
{
juce::MemoryBlock stateBlob (float knob, double partLevelDb, double partSeconds)
{
    juce::XmlElement xml ("STATE");
    auto* param = xml.createNewChildElement ("PARAM");
    param->setAttribute ("id", "vorl");
    param->setAttribute ("value", knob);
    xml.setAttribute ("partLevelDb", partLevelDb);
    xml.setAttribute ("partSeconds", partSeconds);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// Runs blocks of random sizes on a thread of its own with automation and bypass switching, while
// the message thread restores states and keeps the editor ticking. Counts only inside the
// processor's block calls.
// Hosted builds restore states in their wrapper's own format, so those come from the instance.
struct Busy
{
    bool hostBypassParameter = false, openEditor = false, varyBlocks = true, automate = true;
};

rt::Counts runBusyAudioThread (juce::AudioProcessor& processor, int blocks, Busy busy)
{
    const auto hosted = dynamic_cast<juce::AudioPluginInstance*> (&processor) != nullptr;
    juce::MemoryBlock hostedState;
    if (hosted)
        processor.getStateInformation (hostedState);

    rt::Counts counts;
    const auto channels = processor.getTotalNumOutputChannels();
    constexpr auto maxBlock = 512;
    processor.setRateAndBufferSizeDetails (48000.0, maxBlock);
    processor.prepareToPlay (48000.0, maxBlock);

    auto* knob = vorl::test::knobOf (processor);
    auto* bypass = busy.hostBypassParameter ? processor.getBypassParameter() : nullptr;

    std::atomic<bool> done { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (channels, maxBlock);
        juce::MidiBuffer midi;
        juce::Random random (1234);
        auto phase = 0.0;
        for (auto b = 0; b < blocks; ++b)
        {
            const auto n = ! busy.varyBlocks ? maxBlock : b % 7 == 0 ? random.nextInt ({ 1, 64 }) : random.nextInt ({ 64, maxBlock + 1 });
            buffer.setSize (channels, n, false, false, true);
            for (auto c = 0; c < channels; ++c)
                for (auto i = 0; i < n; ++i)
                    buffer.setSample (c, i, 0.6f * static_cast<float> (std::sin (phase + 0.013 * i)));
            phase += 0.013 * n;

            if (knob != nullptr && busy.automate)
                knob->setValue (random.nextFloat());
            const auto bypassed = (b / 40) % 3 == 2;
            if (bypass != nullptr)
                bypass->setValue (bypassed ? 1.0f : 0.0f);

            rt::CountOnThisThread count (counts);
            if (bypassed && bypass == nullptr)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);
        }
        done = true;
    });

    // Message thread: restores and saves while the audio runs, with the editor open.
    std::unique_ptr<juce::AudioProcessorEditor> editor (busy.openEditor ? processor.createEditorIfNeeded() : nullptr);
    if (editor != nullptr)
        editor->setVisible (true);   // its timers tick; no window is needed for that
    auto restores = 0;
    while (! done)
    {
        const auto state = hosted ? hostedState
                                  : stateBlob (20.0f + static_cast<float> (restores % 60), -30.0 + restores % 20, 1.0 + restores % 9);
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        vorl::test::runMessageLoopFor (5);
        ++restores;
    }
    audio.join();
    if (editor != nullptr)
        processor.editorBeingDeleted (editor.get());
    editor.reset();
    processor.releaseResources();
    EXPECT_GT (restores, 2) << "the message thread never got a turn";
    return counts;
}

void report (const char* what, const rt::Counts& c)
{
    std::cout << what << ": " << c.allocations << " allocations, " << c.frees << " frees, " << c.locks
              << " locks on the audio thread\n";
}

} // namespace

TEST (AudioThread, ProcessorAllocatesAndLocksNothing)
{
    VorlProcessor processor;
    vorl::installEditor (processor);
    const auto counts = runBusyAudioThread (processor, 3000, { false, true, true, true });
    report ("VorlProcessor, automated, random blocks, bypass switching, restores, editor open", counts);
    EXPECT_EQ (counts.total(), 0u);
}

// Through the built bundles the framework's wrappers run around our processor. What they do of
// their own is reported per case; our part is judged where the wrapper adds nothing.
class HostedAudioThread : public testing::Test
{
protected:
    static std::unique_ptr<juce::AudioPluginInstance> lv2() { return vorl::test::HostedBundle (vorl::test::Format::lv2).instantiate(); }
    static std::unique_ptr<juce::AudioPluginInstance> vst3() { return vorl::test::HostedBundle (vorl::test::Format::vst3).instantiate(); }
};

TEST_F (HostedAudioThread, Lv2BuildAllocatesNothingAtASteadyBlockSize)
{
    auto instance = lv2();
    ASSERT_NE (instance, nullptr);
    const auto steady = runBusyAudioThread (*instance, 2000, { true, false, false, false });
    report ("LV2 build, block 512, bypass switching, restores", steady);
    EXPECT_EQ (steady.allocations, 0u);
    EXPECT_EQ (steady.frees, 0u);
    // The wrapper holds the processor's callback lock around every run.
    EXPECT_LE (steady.locks, 2000u * 2u);
}

// Where the wrappers do work of their own, what they add is bounded per block: one allocation or
// lock of ours in every block would cross the bound.
TEST_F (HostedAudioThread, Lv2BuildAddsOnlyTheWrappersCallsWhenBlocksAndKnobMove)
{
    auto instance = lv2();
    ASSERT_NE (instance, nullptr);
    constexpr auto blocks = 2000u;
    const auto busy = runBusyAudioThread (*instance, static_cast<int> (blocks), { true, false, true, true });
    report ("LV2 build, automated, random blocks", busy);
    // A block of another size makes the host side allocate a buffer (about every other block
    // here) and free it again; each knob change takes two more locks besides the callback lock.
    EXPECT_EQ (busy.frees, busy.allocations);
    EXPECT_LE (busy.allocations, blocks * 6u / 10u);
    EXPECT_LE (busy.locks, blocks * 13u / 4u);
}

TEST_F (HostedAudioThread, Vst3BuildAddsOnlyTheWrappersCallsPerBlock)
{
    auto instance = vst3();
    ASSERT_NE (instance, nullptr);
    constexpr auto blocks = 2000u;
    const auto counts = runBusyAudioThread (*instance, static_cast<int> (blocks), { true, false, true, true });
    report ("VST3 build, automated, random blocks (wrapper and hosting included)", counts);
    // The hosting and the wrapper allocate and free once per block and take four locks, two more
    // when the knob moves; a few allocations of their first blocks are kept.
    EXPECT_LE (counts.allocations, blocks + 16u);
    EXPECT_LE (counts.allocations - std::min (counts.allocations, counts.frees), 8u);
    EXPECT_LE (counts.locks, blocks * 13u / 2u);
}
