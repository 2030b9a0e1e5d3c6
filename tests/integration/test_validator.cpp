// The checks a plug-in validator runs, through the framework's hosting of the built bundles.

#include "HostedBundle.h"
#include "MessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using vorl::test::Format;
using vorl::test::knobOf;

// Noise in; every output sample finite and normal (or zero).
void expectCleanOutput (const juce::AudioBuffer<float>& buffer, const char* context)
{
    // The assertions below return from this function alone, so a caller that should stop too has
    // to look at HasFatalFailure() afterwards.
    for (auto c = 0; c < buffer.getNumChannels(); ++c)
        for (auto i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto x = buffer.getSample (c, i);
            ASSERT_TRUE (std::isfinite (x)) << context << " channel " << c << " sample " << i;
            // std::isnormal is false for zero as well as for subnormals, so silence needs the
            // comparison of its own.
            ASSERT_TRUE (x == 0.0f || std::isnormal (x)) << context << ": subnormal output " << x;
        }
}

// Maps draws from 0..1 to -level..level: with level 0.5 a draw of 0.75 becomes 0.25. The RMS of
// such noise is level / sqrt (3), so 0.5 gives about 0.289, or -10.8 dB.
void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float level)
{
    for (auto c = 0; c < buffer.getNumChannels(); ++c)
        for (auto i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, level * (random.nextFloat() * 2.0f - 1.0f));
}

// Gives each test a freshly loaded bundle and instance in the format under test, so settings left
// by one test do not reach the next.
class Validator : public testing::TestWithParam<Format>
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, which is why the bodies use the
    // instance without checking it again.
    void SetUp() override
    {
        bundle = std::make_unique<vorl::test::HostedBundle> (GetParam());
        instance = bundle->instantiate();
        ASSERT_NE (instance, nullptr) << bundle->lastError();
    }

    // Declared before the instance, because members are destroyed in reverse order: the plug-in
    // instance goes first, then the bundle it came from.
    std::unique_ptr<vorl::test::HostedBundle> bundle;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
} // namespace

// Runs 30 combinations on one instance: three rates, five block sizes, and each with and without a
// release at the end. A pass that skips the release makes the next prepareToPlay arrive on a
// plug-in that is still prepared.
TEST_P (Validator, RatesAndBlockSizesWithRandomAutomation)
{
    juce::Random random (42);
    auto* knob = knobOf (*instance);
    ASSERT_NE (knob, nullptr);
    juce::MidiBuffer midi;

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto block : { 64, 128, 256, 512, 1024 })
            for (const auto release : { false, true })
            {
                instance->setRateAndBufferSizeDetails (rate, block);
                instance->prepareToPlay (rate, block);
                juce::AudioBuffer<float> buffer (instance->getTotalNumOutputChannels(), block);
                const auto context = juce::String (rate) + " Hz, block " + juce::String (block);
                auto quietest = 1.0e9f, loudest = 0.0f;
                // The division is cut to whole blocks: 48000 / 512 / 4 is 23.4, so 23 blocks run.
                // The smallest count is 10, at 44100 Hz and 1024 samples, so blocks after the
                // first exist for the level check.
                for (auto b = 0; b < static_cast<int> (rate / block / 4); ++b)   // a quarter second
                {
                    fillNoise (buffer, random, 0.5f);
                    // A new knob value every 32 samples, each chunk a host block of its own.
                    for (auto offset = 0; offset < block; offset += 32)
                    {
                        knob->setValueNotifyingHost (random.nextFloat());
                        // Refers to 32 samples inside the larger buffer without copying them, so
                        // the output lands in place and the whole block can be checked afterwards.
                        // The block sizes are multiples of 32, so the last chunk ends exactly at
                        // the buffer's end.
                        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), offset, 32);
                        instance->processBlock (chunk, midi);
                    }
                    expectCleanOutput (buffer, context.toRawUTF8());
                    // Leaves the test at the first bad sample; without this the loops would go on
                    // after the helper had returned.
                    if (HasFatalFailure())
                        return;
                    for (auto c = 0; c < buffer.getNumChannels(); ++c)
                    {
                        // The first block holds the 47 samples of latency.
                        if (b > 0)
                            quietest = std::min (quietest, buffer.getRMSLevel (c, 0, block));
                        loudest = std::max (loudest, buffer.getMagnitude (c, 0, block));
                    }
                }
                // Noise at -11 dBFS RMS comes out as playing in every block and channel (the makeup
                // of a part not yet learned lifts it), and within 12 dB of full scale.
                EXPECT_GT (quietest, 0.1f) << context;
                EXPECT_LT (loudest, 4.0f) << context;
                if (release)
                    instance->releaseResources();
            }
}

TEST_P (Validator, ParameterAccessorsAndConversions)
{
    juce::Random random (7);
    for (auto* p : instance->getParameters())
    {
        SCOPED_TRACE (p->getName (100).toStdString());
        EXPECT_FALSE (p->getName (100).isEmpty());
        // A name may come back whole even when fewer characters are asked for, so the limit is the
        // larger of the two: length 1 still allows the four letters of "Vorl".
        for (const auto length : { 1, 4, 16, 100 })
            EXPECT_LE (p->getName (length).length(), std::max (length, p->getName (100).length()));
        EXPECT_GE (p->getDefaultValue(), 0.0f);
        EXPECT_LE (p->getDefaultValue(), 1.0f);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        if (p->getName (100) == "Vorl")
        {
            // The knob: continuous, no unit, default 35.
            EXPECT_TRUE (p->getLabel().isEmpty());
            EXPECT_FALSE (p->isDiscrete());
            EXPECT_FALSE (p->isBoolean());
            EXPECT_EQ (p->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
            EXPECT_TRUE (p->getAllValueStrings().isEmpty());
            EXPECT_NEAR (p->getDefaultValue(), 0.35f, 1e-6f);
            EXPECT_EQ (p->getText (p->getDefaultValue(), 1024), "35");
        }
        else
        {
            // Anything else is the host bypass the wrapper adds: two states, named apart.
            EXPECT_EQ (p, instance->getBypassParameter());
            EXPECT_TRUE (p->isDiscrete());
            EXPECT_EQ (p->getNumSteps(), 2);
            EXPECT_EQ (p->getDefaultValue(), 0.0f);
            EXPECT_NE (p->getText (0.0f, 1024), p->getText (1.0f, 1024));
            const auto strings = p->getAllValueStrings();
            EXPECT_TRUE (strings.isEmpty() || strings.size() == 2) << strings.joinIntoString (", ");
        }

        // Sends 200 random values through text and back. If 0.12345 reads as 12.3, it returns as
        // 0.123, off by 0.00045; rounding to steps of 0.1 costs at most 0.0005, inside the
        // tolerance of 0.001. The bypass is held to the 0..1 range alone, as two states cannot
        // give back an arbitrary value.
        for (auto i = 0; i < 200; ++i)
        {
            const auto v = random.nextFloat();
            p->setValueNotifyingHost (v);
            const auto text = p->getText (v, 1024);
            EXPECT_FALSE (text.isEmpty());
            const auto back = p->getValueForText (text);
            EXPECT_GE (back, 0.0f);
            EXPECT_LE (back, 1.0f);
            if (p->getName (100) == "Vorl")
            {
                EXPECT_NEAR (back, v, 0.001f) << text;   // steps of 0.1 in 0..100
                EXPECT_NEAR (p->getValue(), v, 0.001f);
                EXPECT_EQ (p->getCurrentValueAsText(), text);
            }
        }
    }
}

// Opens and closes the editor on the test's thread while a second thread keeps processing blocks,
// so the two overlap as they do in a host.
TEST_P (Validator, EditorOpensWhileAudioRuns)
{
    if (! instance->hasEditor())
        GTEST_SKIP() << "no editor";
    if (GetParam() == Format::lv2)
        GTEST_SKIP() << "the framework's LV2 host fails with an X error when its editor opens outside a host window";

    instance->prepareToPlay (48000.0, 256);
    // Atomic because the test's thread writes it while the audio thread reads it.
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (3);
        while (! stop)
        {
            fillNoise (buffer, random, 0.3f);
            instance->processBlock (buffer, midi);
            ++blocks;
            // Shorter than the 5.3 ms that 256 samples last at 48 kHz, so blocks come faster than
            // in real time.
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    for (auto round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setVisible (true);
        vorl::test::runMessageLoopFor (150);
        EXPECT_GT (editor->getWidth(), 0);
        // Makes the processor forget this editor before it is destroyed; otherwise
        // createEditorIfNeeded would hand out the old pointer in the next round.
        instance->editorBeingDeleted (editor.get());
        editor.reset();
        vorl::test::runMessageLoopFor (20);
    }
    // The thread uses these locals by reference, so it is stopped and joined before they go out of
    // scope.
    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 10);
}

TEST_P (Validator, DefaultLayoutComesBackAfterChanges)
{
    if (GetParam() == Format::lv2)
        GTEST_SKIP() << "an LV2 bundle declares one fixed port set (stereo)";
    const auto original = instance->getBusesLayout();
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (instance->setBusesLayout (mono));
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 1);

    instance->prepareToPlay (48000.0, 128);
    juce::AudioBuffer<float> buffer (1, 128);
    juce::Random random (5);
    fillNoise (buffer, random, 0.5f);
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);
    expectCleanOutput (buffer, "mono");
    // The layout is changed while the plug-in is not prepared: before the first prepareToPlay
    // above, and after this release below.
    instance->releaseResources();

    ASSERT_TRUE (instance->setBusesLayout (original));
    EXPECT_EQ (instance->getBusesLayout(), original);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
}

INSTANTIATE_TEST_SUITE_P (Bundles, Validator, testing::ValuesIn (vorl::test::builtFormats()), vorl::test::formatName);
