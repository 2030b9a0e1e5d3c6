// The knob as the host automates it: through the parameter, into the engine's glide.

#include "VorlProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// Returns a processor already resting on the given knob. The layout and the knob both have to be
// set before preparation: the engine then starts on that knob, while a later change would glide.
// The range runs linearly from 0 to 100, so 35 goes in as 0.35.
std::unique_ptr<VorlProcessor> preparedProcessor (double rate, int channels, float knob)
{
    auto p = std::make_unique<VorlProcessor>();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    EXPECT_TRUE (p->setBusesLayout (layout));
    p->parameterStore.getParameter ("vorl")->setValueNotifyingHost (knob / 100.0f);
    p->setRateAndBufferSizeDetails (rate, 1024);
    p->prepareToPlay (rate, 1024);
    return p;
}

// Decaying sine notes of 0.31 s each, climbing from 110 Hz through the six semitones above it and
// then starting over. The value depends on the absolute sample index, so the signal stays the same
// however it is cut into blocks. The channel number shifts the phase by one radian, which keeps
// left and right different.
float plucked (std::size_t i, int channel, double rate)
{
    const auto note = static_cast<std::size_t> (0.31 * rate);
    const auto t = static_cast<double> (i % note) / rate;
    const auto pitch = 110.0 * std::pow (2.0, static_cast<double> ((i / note) % 7) / 12.0);
    return static_cast<float> (0.4 * std::exp (-4.0 * t) * std::sin (2.0 * 3.14159265358979323846 * pitch * t + channel));
}
} // namespace

// An automated jump of the parameter reaches the engine as a 20 ms glide, never at once.
TEST (KnobAutomation, AJumpOfTheParameterGlides)
{
    constexpr auto rate = 48000.0;
    auto p = preparedProcessor (rate, 2, 0.0f);
    ASSERT_EQ (p->engineState().knob(), 0.0f);

    p->parameterStore.getParameter ("vorl")->setValueNotifyingHost (1.0f);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    // Share of the remaining distance covered per sample: 0.02 * 48000 = 960 samples, so c = 1 -
    // exp(-1/960), about 0.00104. expm1 keeps digits that a plain subtraction from 1 would lose.
    const auto c = -std::expm1 (-1.0 / (0.02 * rate));
    for (auto block = 1; block <= 30; ++block)
    {
        for (auto ch = 0; ch < 2; ++ch)
            for (auto i = 0; i < 64; ++i)
                buffer.setSample (ch, i, plucked (static_cast<std::size_t> (64 * block + i), ch, rate));
        p->processBlock (buffer, midi);
        // After N samples, exp(-N/960) of the jump is left: the knob stands near 6.5 after the
        // first block and near 86.5 after 1920 samples.
        const auto expected = 100.0 * (1.0 - std::pow (1.0 - c, 64.0 * block));
        ASSERT_NEAR (p->engineState().knob(), expected, 0.02) << "after " << 64 * block << " samples";
    }
}

// Random host blocks and random automation through the processor give what the same engine
// gives when stepped one sample at a time with the knob set at the same samples.
TEST (KnobAutomation, ProcessorMatchesTheEngineSteppedSampleBySample)
{
    constexpr auto rate = 44100.0;
    for (const auto channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        auto p = preparedProcessor (rate, channels, 35.0f);
        auto* parameter = p->parameterStore.getParameter ("vorl");
        const auto* raw = p->parameterStore.getRawParameterValue ("vorl");

        auto reference = std::make_unique<vorl::engine::CompressorEngine>();
        reference->setKnob (raw->load());
        reference->prepare (rate);

        std::uint32_t seed = 321u;
        // Unsigned overflow wraps, so the fixed seed gives the same sequence on each run. The
        // callers drop the low 16 bits, whose periods are short in such a generator.
        const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        const auto length = static_cast<std::size_t> (4.0 * rate);
        juce::AudioBuffer<float> buffer (channels, 1024);
        juce::MidiBuffer midi;
        std::vector<float> expected (static_cast<std::size_t> (channels));
        for (std::size_t start = 0; start < length;)
        {
            // Lengths run from 0 to 1023, so empty blocks can occur, and the last block is cut to
            // end exactly at length.
            const auto n = std::min<std::size_t> ((next() >> 16) % 1024, length - start);
            if ((next() >> 16) % 3 == 0)
                parameter->setValueNotifyingHost (static_cast<float> ((next() >> 16) % 1001) / 1000.0f);

            buffer.setSize (channels, static_cast<int> (n), false, false, true);
            for (auto ch = 0; ch < channels; ++ch)
                for (std::size_t i = 0; i < n; ++i)
                    buffer.setSample (ch, static_cast<int> (i), plucked (start + i, ch, rate));
            // processBlock works in place, so the reference needs its own copy of the input first.
            std::vector<std::vector<float>> steps (static_cast<std::size_t> (channels), std::vector<float> (n));
            for (auto ch = 0; ch < channels; ++ch)
                for (std::size_t i = 0; i < n; ++i)
                    steps[static_cast<std::size_t> (ch)][i] = buffer.getSample (ch, static_cast<int> (i));

            p->processBlock (buffer, midi);

            // The processor runs with flush-to-zero; so does its reference.
            juce::ScopedNoDenormals noDenormals;
            reference->setKnob (raw->load());
            for (std::size_t i = 0; i < n; ++i)
            {
                // Each call hands over one sample per channel; for mono the second pointer stays
                // null.
                float* pointers[2] {};
                for (auto ch = 0; ch < channels; ++ch)
                    pointers[ch] = steps[static_cast<std::size_t> (ch)].data() + i;
                reference->process (pointers, channels, 1);
            }
            // Exact equality is meant: block length must not change even the last bit.
            for (auto ch = 0; ch < channels; ++ch)
                for (std::size_t i = 0; i < n; ++i)
                    ASSERT_EQ (buffer.getSample (ch, static_cast<int> (i)), steps[static_cast<std::size_t> (ch)][i])
                        << "channel " << ch << ", sample " << start + i;
            start += n;
        }
        EXPECT_EQ (p->engineState().readout().partLevelDb, reference->readout().partLevelDb);
        // Shows that a level was really learned, so the comparison above is not between two
        // untouched engines.
        EXPECT_GT (reference->readout().partSeconds, 2.0);
    }
}
