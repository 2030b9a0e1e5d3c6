#include "EngineFixture.h"

#include <gtest/gtest.h>

namespace
{
std::vector<float> ramp (int length)
{
    std::vector<float> x (static_cast<std::size_t> (length));
    for (auto i = 0; i < length; ++i)
        x[static_cast<std::size_t> (i)] = static_cast<float> (i + 1);
    return x;
}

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
            e->runBypass (&channel, 1, std::min (block, static_cast<int> (out.size() - offset)));
        }
        expectDelayed (in, out, CompressorEngine::latencySamples);
    }
}

TEST (BypassPath, ContinuesWhereFedBlocksLeftOff)
{
    // Fed blocks shorter and longer than the ring, wrapping it anywhere.
    const std::vector<std::vector<int>> feeds { { 100 }, { 30, 100 }, { 5, 47, 3, 60 }, { 47, 48, 1 } };
    for (const auto& blocks : feeds)
    {
        auto e = makePreparedEngine();
        auto fedCount = 0;
        for (const auto b : blocks)
            fedCount += b;
        const auto in = ramp (fedCount + 50);
        auto offset = 0;
        for (const auto b : blocks)
        {
            const float* fedChannel = in.data() + offset;
            e->feedBypass (&fedChannel, 1, b);
            offset += b;
        }

        auto rest = std::vector<float> (in.begin() + fedCount, in.end());
        float* channel = rest.data();
        e->runBypass (&channel, 1, 50);
        for (auto i = 0; i < 50; ++i)
            EXPECT_EQ (rest[static_cast<std::size_t> (i)], in[static_cast<std::size_t> (fedCount + i - 47)])
                << "after " << blocks.size() << " blocks, sample " << i;
    }
}

TEST (BypassPath, MonoLeavesTheSecondRingAndBadArgumentsDoNothing)
{
    auto e = makePreparedEngine();
    e->bypassRing[1].fill (0.75f);
    auto x = ramp (60);
    float* channel = x.data();
    e->runBypass (&channel, 1, 60);
    for (const auto v : e->bypassRing[1])
        EXPECT_EQ (v, 0.75f);

    const auto position = e->bypassRingPos;
    e->runBypass (nullptr, 1, 10);
    e->runBypass (&channel, 0, 10);
    e->runBypass (&channel, 1, 0);
    e->feedBypass (nullptr, 2, 10);
    EXPECT_EQ (e->bypassRingPos, position);
}
