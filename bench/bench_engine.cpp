// The engine's cost against a plain JUCE 4x compressor, in ns per sample frame (one sample of
// every channel), on a guitar-like signal in host blocks of 256. The table at the end gives
// every case's speed relative to the baseline of the same channel count and rate.

#include "BenchSignal.h"
#include "SignalChain.h"
#include "LiteralKernels.h"
#include "VorlProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace vorl::engine;

namespace
{
constexpr int hostBlock = 256;

// Which form of the hot stages runs: the AVX-512 form, the AVX2 form, the baseline x86-64 form
// or the literal scalar form the tests compare with. The product runs the first of the three
// that this processor has; cases of a form it lacks are not registered.
enum Path
{
    avx512Path,
    avx2Path,
    baselinePath,
    literalPath
};

const Kernels& kernelsFor (int path)
{
    switch (path)
    {
        case avx512Path: return avx512Kernels();
        case avx2Path: return avx2Kernels();
        case baselinePath: return baselineKernels();
        default: return literalKernels();
    }
}

bool pathRunsHere (int path)
{
    if (path == avx512Path)
        return hasAvx512();
    if (path == avx2Path)
        return hasAvx2();
    return true;
}

const char* pathName (int path)
{
    constexpr const char* names[] = { "avx512", "avx2", "baseline", "literal" };
    return names[path];
}

int productPath()
{
    return hasAvx512() ? avx512Path : hasAvx2() ? avx2Path : baselinePath;
}

void setFrameCounters (benchmark::State& state, double rate, int framesPerIteration = hostBlock)
{
    const auto frames = static_cast<double> (state.iterations()) * framesPerIteration;
    state.counters["ns_per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter (frames / rate, benchmark::Counter::kIsRate);
}

// The cheap oversampled compressor a framework user would write.
void baseline (benchmark::State& state)
{
    const auto channels = static_cast<int> (state.range (0));
    const auto rate = static_cast<double> (state.range (1));
    const auto signal = bench::guitarSignal (rate, channels);

    juce::dsp::Oversampling<float> oversampling (static_cast<size_t> (channels), 2,
                                                 juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true);
    oversampling.initProcessing (hostBlock);
    juce::dsp::Compressor<float> compressor;
    compressor.setThreshold (-20.0f);
    compressor.setRatio (4.0f);
    compressor.setAttack (5.0f);
    compressor.setRelease (100.0f);
    compressor.prepare ({ 4.0 * rate, static_cast<juce::uint32> (4 * hostBlock), static_cast<juce::uint32> (channels) });

    juce::AudioBuffer<float> buffer (channels, hostBlock);
    bench::SignalCursor cursor (signal);
    for (auto _ : state)
    {
        cursor.fill (buffer.getArrayOfWritePointers(), hostBlock);
        juce::ScopedNoDenormals noDenormals;
        juce::dsp::AudioBlock<float> block (buffer);
        auto up = oversampling.processSamplesUp (block);
        compressor.process (juce::dsp::ProcessContextReplacing<float> (up));
        oversampling.processSamplesDown (block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    setFrameCounters (state, rate);
}

// The whole processor, knob at rest, after two seconds of playing (the extra point of a knob
// between table values is built by then).
void processor (benchmark::State& state, int path)
{
    const auto knob = static_cast<float> (state.range (0));
    const auto channels = static_cast<int> (state.range (1));
    const auto rate = static_cast<double> (state.range (2));
    const auto signal = bench::guitarSignal (rate, channels);

    auto plugin = std::make_unique<VorlProcessor> (kernelsFor (path));
    const auto layout = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    plugin->setBusesLayout ({ { layout }, { layout } });
    auto* parameter = &plugin->knobParameter();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (knob));
    plugin->prepareToPlay (rate, hostBlock);

    juce::AudioBuffer<float> buffer (channels, hostBlock);
    juce::MidiBuffer midi;
    bench::SignalCursor cursor (signal);
    for (auto i = 0; i < static_cast<int> (2.0 * rate) / hostBlock; ++i)
    {
        cursor.fill (buffer.getArrayOfWritePointers(), hostBlock);
        plugin->processBlock (buffer, midi);
    }

    for (auto _ : state)
    {
        cursor.fill (buffer.getArrayOfWritePointers(), hostBlock);
        plugin->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    setFrameCounters (state, rate);
}

// A prepared engine that has played two seconds of the signal.
struct WarmEngine
{
    WarmEngine (float knob, int channelCount, double rate, int path = productPath())
        : channels (channelCount), signal (bench::guitarSignal (rate, channelCount)), cursor (signal),
          work (static_cast<size_t> (channelCount), std::vector<float> (hostBlock))
    {
        engine->useKernels (kernelsFor (path));
        engine->setKnob (knob);
        engine->prepare (rate);
        for (auto& w : work)
            pointers.push_back (w.data());
        for (auto i = 0; i < static_cast<int> (2.0 * rate) / hostBlock; ++i)
            block();
    }

    void block() noexcept
    {
        cursor.fill (pointers.data(), hostBlock);
        engine->process (pointers.data(), channels, hostBlock);
    }

    int channels;
    std::unique_ptr<SignalChain> engine = std::make_unique<SignalChain>();
    bench::Signal signal;
    bench::SignalCursor cursor;
    std::vector<std::vector<float>> work;
    std::vector<float*> pointers;
};

// The engine's process alone, without the processor and without flush-to-zero.
void engineAlone (benchmark::State& state, int path)
{
    const auto channels = static_cast<int> (state.range (0));
    const auto rate = static_cast<double> (state.range (1));
    WarmEngine warm (35.0f, channels, rate, path);
    for (auto _ : state)
    {
        warm.block();
        benchmark::DoNotOptimize (warm.work.front().data());
    }
    setFrameCounters (state, rate);
}

// The stages of a stereo 48 kHz sub-block one at a time, per host block of 256, on copies of
// the state and buffers a real sub-block left behind. Their sum is close to the engine alone.
// The gain computer has no case: it runs in steps inside the level hold's models.
enum Stage
{
    stageLevelHold,
    stagePartLevel,
    stageInterpolation,
    stageDetector,
    stageOutput,
    stageDecimation
};

void stage (benchmark::State& state, Stage which)
{
    constexpr auto rate = 48000.0;
    WarmEngine warm (35.0f, 2, rate);
    auto& e = *warm.engine;
    const auto& kernels = e.kernelsInUse();
    constexpr auto n = SignalChain::maxSubBlock;
    constexpr auto n4 = 4 * n;
    constexpr auto subBlocks = hostBlock / n;

    std::vector<double> mono (static_cast<size_t> (hostBlock));
    for (auto i = 0; i < hostBlock; ++i)
        mono[static_cast<size_t> (i)] = 0.5 * (static_cast<double> (warm.work[0][static_cast<size_t> (i)])
                                               + static_cast<double> (warm.work[1][static_cast<size_t> (i)]));
    const auto monoLevels = e.oversampledSignal();
    // The part level stage on its own, as prepared for the engine (its makeup refreshes not included).
    PartLevel partLevel;
    partLevel.prepare (rate);
    // The stages' own copies of what the engine left.
    auto detector = e.detectorStage();
    auto levelHold = e.levelHoldStage();
    // The gain chain the models step between their iterations, with nothing left to step, as
    // after a sub-block.
    GainChain gainChain {};
    gainChain.rates = e.oversampledRateConstants();
    gainChain.period = e.oversampledPeriodSeconds();
    std::array<double, n4> rails {}, flux {};
    std::array<ChannelFilterState, 2> channels { e.filterState (0), e.filterState (1) };
    std::array<SampleSnapshot, n> snapshots {};
    for (auto k = 0; k < n; ++k)
        snapshots[static_cast<size_t> (k)] = e.snapshot (k);
    const auto gains = e.oversampledGains();
    std::array<std::array<float, n4>, 2> oversampled {};
    std::array<double, n4> levels {};
    std::array<double, 2 * n> accumulator {};
    std::array<float, 2 * n> scratch {};
    // A sub-block's 4x signal for the output stage, from the channels' histories.
    for (auto c = 0; c < 2; ++c)
    {
        auto channel = channels[static_cast<size_t> (c)];
        kernels.interpolate2x (e.stageAFilter().data(), SignalChain::stageATaps,
                               channel.interpolatorA.data() + SignalChain::stageACentre, n, accumulator.data(),
                               channel.interpolatorB.data() + SignalChain::stageBCentre);
        kernels.interpolate2x (e.stageBFilter().data(), SignalChain::stageBTaps,
                               channel.interpolatorB.data() + SignalChain::stageBCentre, 2 * n, accumulator.data(),
                               oversampled[static_cast<size_t> (c)].data());
    }

    for (auto _ : state)
    {
        switch (which)
        {
            case stageLevelHold:
                // Queued as the sub-block queues it: the models run over several samples at once.
                for (auto i = 0; i < hostBlock; ++i)
                {
                    levelHold.begin (mono[static_cast<size_t> (i)], e.knob(), e.knob(), false, nullptr, gainChain);
                    if (i % n == n - 1)
                        levelHold.flush (gainChain);
                }
                break;
            case stagePartLevel:
                for (auto i = 0; i < hostBlock; ++i)
                    static_cast<void> (partLevel.learn (warm.pointers.data(), 2, i));
                break;
            case stageInterpolation:
                for (auto b = 0; b < subBlocks; ++b)
                    for (auto& channel : channels)
                    {
                        kernels.interpolate2x (e.stageAFilter().data(), SignalChain::stageATaps,
                                               channel.interpolatorA.data() + SignalChain::stageACentre, n, accumulator.data(),
                                               channel.interpolatorB.data() + SignalChain::stageBCentre);
                        kernels.interpolate2x (e.stageBFilter().data(), SignalChain::stageBTaps,
                                               channel.interpolatorB.data() + SignalChain::stageBCentre, 2 * n,
                                               accumulator.data(), oversampled[0].data());
                    }
                break;
            case stageDetector:
                for (auto b = 0; b < subBlocks; ++b)
                {
                    for (auto j = 0; j < n4; ++j)
                        levels[static_cast<size_t> (j)] = detector.step (monoLevels[static_cast<size_t> (j)],
                                                                         snapshots[static_cast<size_t> (j / 4)].detectorTimeScale);
                    kernels.levelsDb (levels.data(), n4);
                }
                break;
            case stageOutput:
                for (auto b = 0; b < subBlocks; ++b)
                    for (auto c = 0; c < 2; ++c)
                    {
                        auto& channel = channels[static_cast<size_t> (c)];
                        kernels.outputStage (oversampled[static_cast<size_t> (c)].data(), gains.data(), n4, snapshots.data(),
                                             gainChain.rates, channel, rails.data(), flux.data(),
                                             channel.decimatorBEven.data() + SignalChain::stageBCentre,
                                             channel.decimatorBOdd.data() + (SignalChain::stageBCentre + 1) / 2);
                    }
                break;
            case stageDecimation:
                for (auto b = 0; b < subBlocks; ++b)
                    for (auto& channel : channels)
                    {
                        kernels.decimate2x (e.stageBFilter().data(), SignalChain::stageBTaps,
                                            channel.decimatorBEven.data() + SignalChain::stageBCentre,
                                            channel.decimatorBOdd.data() + (SignalChain::stageBCentre + 1) / 2, 2 * n,
                                            accumulator.data(), scratch.data());
                        kernels.decimate2x (e.stageAFilter().data(), SignalChain::stageATaps,
                                            channel.decimatorAEven.data() + SignalChain::stageACentre,
                                            channel.decimatorAOdd.data() + (SignalChain::stageACentre + 1) / 2, n,
                                            accumulator.data(), scratch.data());
                    }
                break;
        }
        benchmark::ClobberMemory();
    }
    setFrameCounters (state, rate);
}

// A loud note, then ten seconds of silence, each from the same starting state; the engine runs
// without flush-to-zero, so any subnormal state would show in the silence.
void denormals (benchmark::State& state)
{
    const auto silence = state.range (0) != 0;
    constexpr auto rate = 48000.0;
    WarmEngine warm (35.0f, 2, rate);
    const auto noteSeconds = 1.0, silenceSeconds = 10.0;
    const auto blocks = static_cast<int> ((silence ? silenceSeconds : noteSeconds) * rate) / hostBlock;

    auto start = *warm.engine;
    if (silence)
    {
        for (auto i = 0; i < static_cast<int> (noteSeconds * rate) / hostBlock; ++i)
            warm.block();
        start = *warm.engine;
    }

    for (auto _ : state)
    {
        state.PauseTiming();
        *warm.engine = start;
        state.ResumeTiming();
        for (auto i = 0; i < blocks; ++i)
        {
            for (auto& w : warm.work)
                std::fill (w.begin(), w.end(), 0.0f);
            if (! silence)
                warm.cursor.fill (warm.pointers.data(), hostBlock);
            warm.engine->process (warm.pointers.data(), 2, hostBlock);
        }
        benchmark::DoNotOptimize (warm.work.front().data());
    }
    setFrameCounters (state, rate, blocks * hostBlock);
}

// Collects the medians (or single runs) and prints them as one table at the end, in the order
// the cases are registered (with --benchmark_enable_random_interleaving they run shuffled).
class TableReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            const auto median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && ! median)
                continue;
            const auto counter = run.counters.find ("ns_per_frame");
            if (counter == run.counters.end())
                continue;
            const auto name = run.run_name.str();
            if (rows.count (name) == 0)
                order.push_back ({ run.family_index, run.per_family_instance_index, name });
            if (median || medians.count (name) == 0)
                rows[name] = counter->second.value * 1e9;   // seconds per frame to ns
            if (median)
                medians.insert (name);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::sort (order.begin(), order.end());
        std::printf ("\n%-44s %12s %12s %12s\n", "case", "ns/frame", "x realtime", "vs baseline");
        for (const auto& [family, instance, name] : order)
        {
            const auto ns = rows[name];
            const auto rate = name.find ("96000") != std::string::npos ? 96000.0 : 48000.0;
            const auto mono = name.find ("channels:1") != std::string::npos;
            const auto reference = std::string ("baseline/channels:") + (mono ? "1" : "2") + "/rate:"
                                   + (rate > 48000.0 ? "96000" : "48000");
            const auto base = rows.find (reference);
            std::printf ("%-44s %12.1f %12.1f", name.c_str(), ns, 1e9 / (ns * rate));
            if (base != rows.end() && name.rfind ("stage/", 0) != 0 && name.rfind ("denormals/", 0) != 0)
                std::printf (" %11.2fx", base->second / ns);
            std::printf ("\n");
        }

        // Mono and stereo side by side, each against the baseline of its own channel count.
        std::printf ("\n%-28s %12s %12s %12s %12s %14s\n", "processor, 48 kHz", "stereo ns", "vs baseline",
                     "mono ns", "vs baseline", "mono / stereo");
        const auto stereoBase = rows.find ("baseline/channels:2/rate:48000");
        const auto monoBase = rows.find ("baseline/channels:1/rate:48000");
        for (const auto path : { avx512Path, avx2Path, baselinePath })
            for (const auto* knob : { "35", "100" })
            {
                const auto prefix = std::string ("processor/") + pathName (path) + "/knob:" + knob;
                const auto stereo = rows.find (prefix + "/channels:2/rate:48000");
                const auto mono = rows.find (prefix + "/channels:1/rate:48000");
                if (stereo == rows.end() || mono == rows.end() || stereoBase == rows.end() || monoBase == rows.end())
                    continue;
                std::printf ("%-28s %12.1f %11.2fx %12.1f %11.2fx %14.2f\n",
                             (std::string (pathName (path)) + ", knob " + knob).c_str(), stereo->second,
                             stereoBase->second / stereo->second, mono->second, monoBase->second / mono->second,
                             mono->second / stereo->second);
            }

        const auto engine
            = rows.find (std::string ("engineAlone/") + pathName (productPath()) + "/channels:2/rate:48000");
        if (engine != rows.end())
        {
            // Each stage alone; in the chain the detector and the gain computer run beside the
            // level hold, so the shares add up to more than the whole.
            std::printf ("\nstage shares of the engine alone (stereo 48 kHz), each stage run alone\n");
            for (const auto& [family, instance, name] : order)
                if (name.rfind ("stage/", 0) == 0)
                    std::printf ("%-44s %11.1f %%\n", name.c_str(), 100.0 * rows[name] / engine->second);
        }
        std::printf ("\nproduct path here: %s\n", productKernels().name);
        std::printf ("sizeof (SignalChain) %zu bytes, sizeof (VorlProcessor) %zu bytes, sizeof (juce::AudioProcessor) %zu bytes\n",
                     sizeof (SignalChain), sizeof (VorlProcessor), sizeof (juce::AudioProcessor));
    }

private:
    std::map<std::string, double> rows;
    std::set<std::string> medians;
    std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> order;   // family, instance, name
};
} // namespace

BENCHMARK (baseline)->ArgNames ({ "channels", "rate" })->Args ({ 2, 48000 })->Args ({ 2, 96000 })->Args ({ 1, 48000 });
BENCHMARK (denormals)->ArgName ("silence")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// The processor and the engine alone on every form of the kernels this processor runs, mono and
// stereo; the literal form at stereo 48 kHz only.
void registerPaths()
{
    for (const auto path : { avx512Path, avx2Path, baselinePath, literalPath })
    {
        if (! pathRunsHere (path))
        {
            std::printf ("no %s form on this processor: its cases are left out\n", pathName (path));
            continue;
        }
        const auto name = std::string ("processor/") + pathName (path);
        auto* cases = benchmark::RegisterBenchmark (name.c_str(), processor, path)
                          ->ArgNames ({ "knob", "channels", "rate" });
        cases->Args ({ 35, 2, 48000 })->Args ({ 100, 2, 48000 });
        if (path != literalPath)
            cases->Args ({ 62, 2, 48000 })->Args ({ 35, 1, 48000 })->Args ({ 100, 1, 48000 })
                ->Args ({ 35, 2, 96000 })->Args ({ 100, 2, 96000 });
    }
    for (const auto path : { avx512Path, avx2Path, baselinePath, literalPath })
        if (pathRunsHere (path))
        {
            const auto name = std::string ("engineAlone/") + pathName (path);
            auto* cases = benchmark::RegisterBenchmark (name.c_str(), engineAlone, path)
                              ->ArgNames ({ "channels", "rate" })->Args ({ 2, 48000 });
            if (path != literalPath)
                cases->Args ({ 1, 48000 });
        }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const std::pair<const char*, Stage> stages[] = { { "stage/levelHold", stageLevelHold },
                                                     { "stage/partLevel", stagePartLevel },
                                                     { "stage/interpolation", stageInterpolation },
                                                     { "stage/detector", stageDetector },
                                                     { "stage/outputStage", stageOutput },
                                                     { "stage/decimation", stageDecimation } };
    registerPaths();
    for (const auto& [name, which] : stages)
        benchmark::RegisterBenchmark (name, stage, which);
    benchmark::Initialize (&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
