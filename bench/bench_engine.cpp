// The engine's sub-block processing, in ns per sample frame (one sample of every channel).

#include "CompressorEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
void subBlocks (benchmark::State& state)
{
    const auto channels = static_cast<int> (state.range (0));
    const auto rate = static_cast<double> (state.range (1));
    constexpr auto block = 256;   // one host block, processed as four sub-blocks of 64

    auto engine = std::make_unique<CompressorEngine>();
    engine->knobTarget = engine->knobValue = 50.0f;
    engine->prepare (rate);

    // A second of a decaying, plucked-like tone, looped.
    const auto length = static_cast<int> (rate);
    std::vector<std::vector<float>> source (static_cast<std::size_t> (channels), std::vector<float> (static_cast<std::size_t> (length)));
    for (auto c = 0; c < channels; ++c)
        for (auto i = 0; i < length; ++i)
            source[static_cast<std::size_t> (c)][static_cast<std::size_t> (i)] = static_cast<float> (
                0.5 * std::exp (-3.0 * (i % (length / 4)) / rate) * std::sin (2.0 * 3.14159265 * (110.0 + 55.0 * c) * i / rate));

    std::vector<std::vector<float>> work (static_cast<std::size_t> (channels), std::vector<float> (block));
    std::vector<float*> pointers;
    for (auto& w : work)
        pointers.push_back (w.data());

    auto position = 0;
    for (auto _ : state)
    {
        for (auto c = 0; c < channels; ++c)
            for (auto i = 0; i < block; ++i)
                work[static_cast<std::size_t> (c)][static_cast<std::size_t> (i)] =
                    source[static_cast<std::size_t> (c)][static_cast<std::size_t> ((position + i) % length)];
        for (auto offset = 0; offset < block; offset += CompressorEngine::maxSubBlock)
            engine->processSubBlock (pointers.data(), channels, offset, CompressorEngine::maxSubBlock);
        benchmark::DoNotOptimize (work.front().data());
        position = (position + block) % length;
    }

    state.SetItemsProcessed (state.iterations() * block);
    state.counters["ns_per_frame"] = benchmark::Counter (static_cast<double> (state.iterations() * block),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter (static_cast<double> (state.iterations() * block) / rate,
                                                       benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (subBlocks)->ArgNames ({ "channels", "rate" })->ArgsProduct ({ { 2, 1 }, { 44100, 48000 } })->Unit (benchmark::kMicrosecond);
