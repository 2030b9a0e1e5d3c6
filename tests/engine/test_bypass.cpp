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

TEST (BypassPath, ContinuesWhereAFedBlockLeftOff)
{
    auto e = makePreparedEngine();
    const auto in = ramp (150);
    auto fed = std::vector<float> (in.begin(), in.begin() + 100);
    const float* fedChannel = fed.data();
    e->feedBypass (&fedChannel, 1, 100);

    auto rest = std::vector<float> (in.begin() + 100, in.end());
    float* channel = rest.data();
    e->runBypass (&channel, 1, 50);
    for (auto i = 0; i < 50; ++i)
        EXPECT_EQ (rest[static_cast<std::size_t> (i)], in[static_cast<std::size_t> (100 + i - 47)]);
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
