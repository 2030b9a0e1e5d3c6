#include "EngineFixture.h"
#include "KnobMapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace vorl::engine;

namespace
{
// A quiet two-tone test signal, low enough that no stage of the chain saturates.
std::vector<std::vector<float>> testSignal (int channels, int length)
{
    std::vector<std::vector<float>> x (static_cast<std::size_t> (channels), std::vector<float> (static_cast<std::size_t> (length)));
    for (auto c = 0; c < channels; ++c)
        for (auto i = 0; i < length; ++i)
            x[static_cast<std::size_t> (c)][static_cast<std::size_t> (i)] =
                0.01f * static_cast<float> (std::sin (0.031 * i + c) + 0.5 * std::sin (0.173 * i));
    return x;
}

std::size_t peakIndex (const std::vector<float>& x)
{
    return static_cast<std::size_t> (std::max_element (x.begin(), x.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }) - x.begin());
}
} // namespace

TEST (SubBlockChain, AnImpulseLeaves47SamplesLater)
{
    for (const auto channels : { 1, 2 })
    {
        auto e = makePreparedEngine (48000.0);
        std::vector<std::vector<float>> x (static_cast<std::size_t> (channels), std::vector<float> (256, 0.0f));
        for (auto& c : x)
            c[0] = 0.01f;
        processInChunks (*e, x, 64);
        for (const auto& c : x)
            EXPECT_EQ (peakIndex (c), 47u) << channels << " channels";
    }
}

// Over 3.5 s, so that the part level's windows close, the level hold measures and the extra
// point of a knob between table values is built and faded in, with the knob moving in between.
TEST (SubBlockChain, SubBlockSizeDoesNotChangeTheOutput)
{
    constexpr auto rate = 44100.0;
    const auto length = static_cast<int> (3.5 * rate);
    for (const auto channels : { 1, 2 })
    {
        std::vector<std::vector<std::vector<float>>> outputs;
        std::vector<SignalChain::Readout> readouts;
        for (const auto chunk : { 64, 17, 1 })
        {
            auto e = makePreparedEngine (rate, 62.0f);
            auto x = testSignal (channels, length);
            for (auto& c : x)
                for (auto& v : c)
                    v *= 20.0f;   // about -17 dB: compressed at 62
            std::vector<float*> pointers;
            for (auto& c : x)
                pointers.push_back (c.data());
            // The knob moves at the same sample whatever the sub-blocks.
            const auto half = length / 2;
            for (auto offset = 0; offset < length;)
            {
                if (offset == half)
                    e->setKnob (80.0f);
                const auto end = offset < half ? half : length;
                const auto n = std::min (chunk, end - offset);
                processAt (*e, pointers.data(), channels, offset, n);
                offset += n;
            }
            ASSERT_GT (e->partLevelStage().seconds(), 1.0);
            ASSERT_NE (e->levelHoldStage().levelHoldDbNow(), 0.0);
            outputs.push_back (x);
            readouts.push_back (e->readout());
        }
        for (const auto other : { 1u, 2u })
            for (std::size_t c = 0; c < outputs[0].size(); ++c)
            {
                const auto& a = outputs[0][c];
                const auto& b = outputs[other][c];
                const auto differ = std::mismatch (a.begin(), a.end(), b.begin()).first - a.begin();
                EXPECT_EQ (differ, length) << channels << " channels, run " << other << ", channel " << c;
            }
        EXPECT_EQ (readouts[0].partLevelDb, readouts[2].partLevelDb);
    }
}

TEST (SubBlockChain, NonFiniteAndHugeInputCountsAsSilence)
{
    // One second: the part level's 50 ms windows holding the damaged samples close and teach.
    auto reference = makePreparedEngine();
    auto e = makePreparedEngine();
    auto clean = testSignal (2, 48000);
    auto dirty = clean;
    // Beyond +-64 (+36 dBFS) a sample is damage too.
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1e30f, -3e38f, 64.5f };
    for (std::size_t i = 0; i < 60; ++i)
    {
        clean[i % 2][100 + 700 * i] = 0.0f;
        dirty[i % 2][100 + 700 * i] = bad[i % 6];
    }
    processInChunks (*reference, clean, 64);
    processInChunks (*e, dirty, 64);
    EXPECT_EQ (clean, dirty);
    ASSERT_GT (reference->partLevelStage().seconds(), 0.5);
    EXPECT_EQ (reference->partLevelStage().levelDb(), e->partLevelStage().levelDb());
    EXPECT_EQ (reference->partLevelStage().power(), e->partLevelStage().power());
}

TEST (SubBlockChain, KnobGlideHas20msTimeConstantAndSnaps)
{
    auto e = makePreparedEngine (48000.0, 35.0f);
    e->setKnob (100.0f);
    std::vector<std::vector<float>> x (1, std::vector<float> (960, 0.0f));
    processInChunks (*e, x, 64);
    // After one time constant the knob has covered 1 - 1/e of the way.
    EXPECT_NEAR (e->knob(), 35.0f + 65.0f * (1.0f - std::exp (-1.0f)), 0.05f);

    std::vector<std::vector<float>> more (1, std::vector<float> (48000, 0.0f));
    processInChunks (*e, more, 64);
    EXPECT_EQ (e->knob(), 100.0f);
}

// The engine's own door screens the knob too: a NaN target is no target, before preparation
// (the knob rests where it was) and while playing; infinities clamp. The output stays what the
// knob at its number plays.
TEST (SubBlockChain, KnobTargetThatIsNotANumberIsIgnored)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    struct Case { float sent, playsAs; };
    for (const auto& c : { Case { nan, 72.5f }, Case { -nan, 72.5f }, Case { inf, 100.0f }, Case { -inf, 0.0f } })
    {
        SCOPED_TRACE (c.sent);
        auto sent = makePreparedEngine (48000.0, 72.5f);
        auto reference = makePreparedEngine (48000.0, 72.5f);
        auto x = testSignal (2, 4800), y = x;
        sent->setKnob (c.sent);
        reference->setKnob (c.playsAs);
        processInChunks (*sent, x, 64);
        processInChunks (*reference, y, 64);
        EXPECT_EQ (x, y);
        EXPECT_EQ (sent->knob(), reference->knob());

        auto fresh = std::make_unique<SignalChain>();
        fresh->setKnob (c.sent);
        fresh->prepare (48000.0);
        EXPECT_EQ (fresh->knob(), std::isnan (c.sent) ? 35.0f : c.playsAs);
    }
    // The mapping reads a NaN knob as the table's first column rather than an index out of it.
    EXPECT_EQ (KnobMapping::levelCorrection (nan, -18.0f), KnobMapping::levelCorrection (0.0f, -18.0f));
}
