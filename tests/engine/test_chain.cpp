#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

TEST (SubBlockChain, SubBlockSizeDoesNotChangeTheOutput)
{
    for (const auto channels : { 1, 2 })
    {
        std::vector<std::vector<std::vector<float>>> outputs;
        for (const auto chunk : { 64, 17, 1 })
        {
            auto e = makePreparedEngine (44100.0);
            auto x = testSignal (channels, 1000);
            processInChunks (*e, x, chunk);
            outputs.push_back (x);
        }
        EXPECT_EQ (outputs[0], outputs[1]) << channels << " channels, 64 vs 17";
        EXPECT_EQ (outputs[0], outputs[2]) << channels << " channels, 64 vs 1";
    }
}

TEST (SubBlockChain, NonFiniteAndHugeInputCountsAsSilence)
{
    auto reference = makePreparedEngine();
    auto e = makePreparedEngine();
    auto clean = testSignal (2, 600);
    auto dirty = clean;
    // Beyond +-64 (+36 dBFS) a sample is damage too.
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1e30f, -3e38f, 64.5f };
    for (std::size_t i = 0; i < 6; ++i)
    {
        clean[i % 2][100 + 50 * i] = 0.0f;
        dirty[i % 2][100 + 50 * i] = bad[i];
    }
    processInChunks (*reference, clean, 64);
    processInChunks (*e, dirty, 64);
    EXPECT_EQ (clean, dirty);
    EXPECT_EQ (reference->partLevel.levelDb(), e->partLevel.levelDb());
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
