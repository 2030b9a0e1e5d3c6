/*
 * Checks the bypass delay, both through a prepared engine and on a bare BypassRing. Numbered ramps
 * go in and are rewritten in place, so each output sample tells which input sample it came from.
 * Audio given to the engine's process or the ring's feed becomes the history that a later bypass
 * call plays out first.
 */
#include "EngineFixture.h"

#include <gtest/gtest.h>

using namespace vorl::engine;

namespace
{
// Counts from 1, not 0, so that a zero in the output can only be the silence before the first
// delayed sample. Whole numbers this small are exact in float, which allows exact comparison.
std::vector<float> ramp (int length)
{
    std::vector<float> x (static_cast<std::size_t> (length));
    for (auto i = 0; i < length; ++i)
        x[static_cast<std::size_t> (i)] = static_cast<float> (i + 1);
    return x;
}

// A failed ASSERT leaves only this helper, at the first wrong sample; the calling test carries on.
void expectDelayed (const std::vector<float>& in, const std::vector<float>& out, int delay)
{
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ (out[i], i < static_cast<std::size_t> (delay) ? 0.0f : in[i - static_cast<std::size_t> (delay)]) << "sample " << i;
}
} // namespace

TEST (BypassPath, DelaysBy47AcrossAnyBlockSize)
{
    for (const auto block : { 1, 47, 48, 1000 })
    {
        auto e = makePreparedEngine();
        const auto in = ramp (2500);
        auto out = in;
        for (std::size_t offset = 0; offset < out.size(); offset += static_cast<std::size_t> (block))
        {
            float* channel = out.data() + offset;
            e->bypass (&channel, 1, std::min (block, static_cast<int> (out.size() - offset)));
        }
        expectDelayed (in, out, SignalChain::latencySamples);
    }
}

TEST (BypassPath, ContinuesWhereFedBlocksLeftOff)
{
    // Fed blocks shorter and longer than the ring, wrapping it anywhere.
    const std::vector<std::vector<int>> feeds { { 100 }, { 30, 100 }, { 5, 47, 3, 60 }, { 47, 48, 1 } };
    for (const auto& blocks : feeds)
    {
        // Through the engine: processed blocks feed the ring.
        auto e = makePreparedEngine();
        auto fedCount = 0;
        for (const auto b : blocks)
            fedCount += b;
        // The 50 extra samples outlast the 47 of history: after feeds of 5, 47, 3 and 60 (115 in
        // all) the first bypassed sample is in[68], which is 69, and the last three come from the
        // bypassed block itself.
        const auto in = ramp (fedCount + 50);
        auto offset = 0;
        for (const auto b : blocks)
        {
            // A copy, since process writes into its buffer and the ramp is still needed as the
            // reference.
            std::vector<float> block (in.begin() + offset, in.begin() + offset + b);
            float* fedChannel = block.data();
            e->process (&fedChannel, 1, b);
            offset += b;
        }

        auto rest = std::vector<float> (in.begin() + fedCount, in.end());
        float* channel = rest.data();
        e->bypass (&channel, 1, 50);
        for (auto i = 0; i < 50; ++i)
            EXPECT_EQ (rest[static_cast<std::size_t> (i)], in[static_cast<std::size_t> (fedCount + i - 47)])
                << "after " << blocks.size() << " blocks, sample " << i;
    }
}

TEST (BypassPath, MonoLeavesTheSecondRingAndBadArgumentsDoNothing)
{
    BypassRing ring;
    // A constant level lets the later check hold wherever in the ring reading resumes.
    auto left = std::vector<float> (60, 0.75f), right = left;
    float* both[] = { left.data(), right.data() };
    ring.feed (both, 2, 60);

    auto x = ramp (60);
    float* channel = x.data();
    ring.process (&channel, 1, 60);
    // The second channel's ring still holds what was fed.
    auto second = std::vector<float> (BypassRing::length, 0.0f);
    float* secondChannel[] = { x.data(), second.data() };
    ring.process (secondChannel, 2, BypassRing::length);
    for (auto i = 0; i < BypassRing::length - 1; ++i)
        EXPECT_EQ (second[static_cast<std::size_t> (i)], 0.75f) << i;

    // Null channels, no channels and empty blocks neither move the ring nor touch a buffer.
    BypassRing fresh;
    auto y = ramp (10);
    float* yChannel = y.data();
    fresh.process (nullptr, 1, 10);
    fresh.process (&yChannel, 0, 10);
    fresh.process (&yChannel, 1, 0);
    fresh.feed (nullptr, 2, 10);
    EXPECT_EQ (y, ramp (10));
    // Had a call above put ramp samples into the ring, they would show among the leading zeros
    // expected here.
    auto z = ramp (BypassRing::length);
    float* zChannel = z.data();
    fresh.process (&zChannel, 1, BypassRing::length);
    expectDelayed (ramp (BypassRing::length), z, BypassRing::delaySamples);
}
