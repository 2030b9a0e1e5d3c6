#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "BypassRing.h"
#include "Decibels.h"
#include "GainChain.h"
#include "KnobGlide.h"
#include "KnobMapping.h"
#include "LevelHold.h"
#include "OutputStage.h"
#include "OversamplingFilters.h"
#include "PartLevel.h"
#include "RateConstants.h"
#include "SampleSnapshot.h"
#include "kernels/Kernels.h"

namespace vorl::engine
{
// The whole signal path of one plug-in instance, made of its stages: knob glide and mapping,
// part level, 4x oversampled detector, gain computer and output stage, level hold and the
// latency-aligned bypass. Fixed size, no heap memory, at most two channels; any block length.
// prepare() runs off the audio path; everything else runs on the audio thread. The product
// holds it behind CompressorEngine; the tests and the bench drive it directly and read its
// stages and its last sub-block through the const views below.
class SignalChain
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int maxSubBlock = 64;
    static constexpr int maxOversampled = 4 * maxSubBlock;
    static constexpr int latencySamples = BypassRing::delaySamples;
    static constexpr float inputLimit = PartLevel::inputLimit;

    static constexpr int stageATaps = oversampling::stageATaps;
    static constexpr int stageBTaps = oversampling::stageBTaps;
    static constexpr int stageACentre = oversampling::stageACentre;
    static constexpr int stageBCentre = oversampling::stageBCentre;
    static constexpr int stageACoefficientCount = oversampling::stageACoefficientCount;
    static constexpr int stageBCoefficientCount = oversampling::stageBCoefficientCount;

    static constexpr int simPointCount = LevelHold::simPointCount;
    static constexpr int tablePointCount = LevelHold::tablePointCount;
    static constexpr int levelHoldLength = LevelHold::levelHoldLength;
    static constexpr const auto& simKnobValues = LevelHold::simKnobValues;

    using SimPoint = LevelHold::SimPoint;
    using ModelLanes = LevelHold::ModelLanes;
    static constexpr int maxQueued = LevelHold::maxQueued;

    explicit SignalChain (const Kernels& kernelTable = productKernels()) noexcept : kernels (&kernelTable)
    {
        levelHold.useKernels (kernelTable);
    }

    struct Readout
    {
        float blockPeakReductionDb = 0.0f;
        float partLevelDb = -18.0f;
        double partSeconds = 0.0;
    };

    // The door's calls (CompressorEngine.h says what each does).
    void prepare (double rate) noexcept;
    void reset() noexcept;
    void setKnob (float target) noexcept;
    void restorePartLevel (float levelDb, double seconds) noexcept;
    void process (float* const* channels, int numChannels, int n) noexcept;
    void bypass (float* const* channels, int numChannels, int n) noexcept;
    Readout readout() const noexcept { return { gainChain.gain.blockPeakReductionDb(), partLevel.levelDb(), partLevel.seconds() }; }
    float knob() const noexcept { return knobGlide.value(); }
    // Which form of the hot stages runs (baselineKernels(), avx2Kernels(), avx512Kernels(), or the
    // literal form).
    void useKernels (const Kernels& kernelTable) noexcept
    {
        kernels = &kernelTable;
        levelHold.useKernels (kernelTable);
    }
    const Kernels& kernelsInUse() const noexcept { return *kernels; }

    // Read-only views of the stages and of the settings in force, for the tests and the bench.
    using Settings = KnobMapping::Settings;
    const Settings& settings() const noexcept { return live; }
    double baseRate() const noexcept { return sampleRate; }
    double oversampledPeriodSeconds() const noexcept { return gainChain.period; }
    const RateConstants& oversampledRateConstants() const noexcept { return gainChain.rates; }
    const std::array<double, stageACoefficientCount>& stageAFilter() const noexcept { return stageACoefficients; }
    const std::array<double, stageBCoefficientCount>& stageBFilter() const noexcept { return stageBCoefficients; }
    const KnobGlide& knobGlideStage() const noexcept { return knobGlide; }
    const PartLevel& partLevelStage() const noexcept { return partLevel; }
    const Detector& detectorStage() const noexcept { return gainChain.detector; }
    const GainComputer& gainStage() const noexcept { return gainChain.gain; }
    const LevelHold& levelHoldStage() const noexcept { return levelHold; }
    const ChannelFilterState& filterState (int channel) const noexcept { return channelState[static_cast<std::size_t> (channel)]; }
    // Of the last sub-block: the settings of its base sample k, the detector's signal and the
    // linear gains of its 4x samples, and the rails' output of its last channel.
    const SampleSnapshot& snapshot (int k) const noexcept { return gainChain.snapshots[static_cast<std::size_t> (k)]; }
    const std::array<double, maxOversampled>& oversampledSignal() const noexcept { return gainChain.signal; }
    const std::array<double, maxOversampled>& oversampledGains() const noexcept { return gainChain.gains; }
    const std::array<double, maxOversampled>& railOutput() const noexcept { return railWork; }

private:
    double sampleRate = 44100.0;

    // Oversampling filters
    std::array<double, stageACoefficientCount> stageACoefficients {};
    std::array<double, stageBCoefficientCount> stageBCoefficients {};

    std::array<ChannelFilterState, maxChannels> channelState {};

    // Work buffers for one sub-block; nothing carried between calls.
    std::array<std::array<float, maxOversampled>, maxChannels> oversampledChannel {};
    std::array<double, maxOversampled> railWork {};
    std::array<double, 2 * maxSubBlock> firAccumulator {};
    std::array<float, 2 * maxSubBlock> decimatorScratch {};

    KnobGlide knobGlide {};

    KnobMapping::Settings live {};   // the knob's settings in force

    PartLevel partLevel {};

    LevelHold levelHold {};

    // The detector and the gain computer, with the sub-block's snapshots and 4x work.
    GainChain gainChain {};

    // The knob mapping into the live settings. A null snapshot means outside the audio path: a
    // rising threshold then lowers the reduction state at once instead of at the snapshot's sample.
    void mapKnob (SampleSnapshot* snapshot) noexcept;

    // Part level: learnSample reads the dry input of one base sample before it is processed,
    // refreshes the makeup when the level moved, and says whether a new part began.
    bool learnSample (const float* const* channels, int channelCount, int index) noexcept;
    void refreshSimPointMakeup() noexcept;
    // The same with the level's table row already found.
    void refreshSimPointMakeup (std::int32_t row, float rowFraction) noexcept;
    void applyRestoredPartLevel (float levelDb, double seconds) noexcept;

    // In place on channels[c][offset .. offset + n), 1 <= n <= 64, numChannels 1 or 2.
    void processSubBlock (float* const* channels, int numChannels, int offset, int n) noexcept;

    const Kernels* kernels = &productKernels();
    std::array<double, maxOversampled> fluxWork {};
    BypassRing bypassRing {};
};
} // namespace vorl::engine
