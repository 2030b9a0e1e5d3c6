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
    for (auto c = 0; c < buffer.getNumChannels(); ++c)
        for (auto i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto x = buffer.getSample (c, i);
            ASSERT_TRUE (std::isfinite (x)) << context << " channel " << c << " sample " << i;
            ASSERT_TRUE (x == 0.0f || std::isnormal (x)) << context << ": subnormal output " << x;
        }
}

void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float level)
{
    for (auto c = 0; c < buffer.getNumChannels(); ++c)
        for (auto i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, level * (random.nextFloat() * 2.0f - 1.0f));
}

class Validator : public testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        bundle = std::make_unique<vorl::test::HostedBundle> (GetParam());
        instance = bundle->instantiate();
        ASSERT_NE (instance, nullptr) << bundle->lastError();
    }

    std::unique_ptr<vorl::test::HostedBundle> bundle;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
} // namespace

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
                for (auto b = 0; b < static_cast<int> (rate / block / 4); ++b)   // a quarter second
                {
                    fillNoise (buffer, random, 0.5f);
                    // A new knob value every 32 samples, each chunk a host block of its own.
                    for (auto offset = 0; offset < block; offset += 32)
                    {
                        knob->setValueNotifyingHost (random.nextFloat());
                        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), offset, 32);
                        instance->processBlock (chunk, midi);
                    }
                    expectCleanOutput (buffer, (juce::String (rate) + " Hz, block " + juce::String (block)).toRawUTF8());
                    if (HasFatalFailure())
                        return;
                }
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
        for (const auto length : { 1, 4, 16, 100 })
            EXPECT_LE (p->getName (length).length(), std::max (length, p->getName (100).length()));
        EXPECT_GE (p->getDefaultValue(), 0.0f);
        EXPECT_LE (p->getDefaultValue(), 1.0f);
        p->getLabel();
        p->getNumSteps();
        p->isDiscrete();
        p->isBoolean();
        p->isMetaParameter();
        p->getAllValueStrings();
        p->getCategory();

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

TEST_P (Validator, EditorOpensWhileAudioRuns)
{
    if (! instance->hasEditor())
        GTEST_SKIP() << "no editor";
    if (GetParam() == Format::lv2)
        GTEST_SKIP() << "the framework's LV2 host fails with an X error when its editor opens outside a host window";

    instance->prepareToPlay (48000.0, 256);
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
        instance->editorBeingDeleted (editor.get());
        editor.reset();
        vorl::test::runMessageLoopFor (20);
    }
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
    instance->releaseResources();

    ASSERT_TRUE (instance->setBusesLayout (original));
    EXPECT_EQ (instance->getBusesLayout(), original);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
}

INSTANTIATE_TEST_SUITE_P (Bundles, Validator, testing::Values (Format::vst3, Format::lv2), vorl::test::formatName);
