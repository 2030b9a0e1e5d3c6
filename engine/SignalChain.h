#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "BypassRing.h"
#include "Decibels.h"
#include "Detector.h"
#include "GainComputer.h"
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
    Readout readout() const noexcept { return { gain.blockPeakReduction, partLevel.levelDb(), partLevel.seconds() }; }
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
    double oversampledPeriodSeconds() const noexcept { return oversampledPeriod; }
    const RateConstants& oversampledRateConstants() const noexcept { return oversampledRates; }
    const std::array<double, stageACoefficientCount>& stageAFilter() const noexcept { return stageACoefficients; }
    const std::array<double, stageBCoefficientCount>& stageBFilter() const noexcept { return stageBCoefficients; }
    const KnobGlide& knobGlideStage() const noexcept { return knobGlide; }
    const PartLevel& partLevelStage() const noexcept { return partLevel; }
    const Detector& detectorStage() const noexcept { return detector; }
    const GainComputer& gainStage() const noexcept { return gain; }
    const LevelHold& levelHoldStage() const noexcept { return levelHold; }
    const ChannelFilterState& filterState (int channel) const noexcept { return channelState[static_cast<std::size_t> (channel)]; }
    // Of the last sub-block: the settings of its base sample k, the detector's signal and the
    // linear gains of its 4x samples, and the rails' output of its last channel.
    const SampleSnapshot& snapshot (int k) const noexcept { return snapshots[static_cast<std::size_t> (k)]; }
    const std::array<double, maxOversampled>& oversampledSignal() const noexcept { return oversampledMono; }
    const std::array<double, maxOversampled>& oversampledGains() const noexcept { return gainWork; }
    const std::array<double, maxOversampled>& railOutput() const noexcept { return railWork; }

private:
    // Rates
    double sampleRate = 44100.0;
    double oversampledPeriod = 1.0 / 176400.0;

    // Oversampling filters
    std::array<double, stageACoefficientCount> stageACoefficients {};
    std::array<double, stageBCoefficientCount> stageBCoefficients {};

    std::array<ChannelFilterState, maxChannels> channelState {};
    std::array<SampleSnapshot, maxSubBlock> snapshots {};

    // Work buffers for one sub-block; nothing carried between calls.
    std::array<std::array<float, maxOversampled>, maxChannels> oversampledChannel {};
    std::array<double, maxOversampled> oversampledMono {};
    std::array<double, maxOversampled> levelWork {};   // mean squares, their levels in dB, then overshoots
    std::array<double, maxOversampled> gainWork {};
    std::array<double, maxOversampled> railWork {};
    std::array<double, 2 * maxSubBlock> firAccumulator {};
    std::array<float, 2 * maxSubBlock> decimatorScratch {};

    KnobGlide knobGlide {};

    KnobMapping::Settings live {};   // the knob's settings in force

    PartLevel partLevel {};

    RateConstants oversampledRates {};   // at T4

    LevelHold levelHold {};

    Detector detector {};
    GainComputer gain {};

    friend struct ChainAccess;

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
    std::array<double, maxOversampled> peakReductionWork {};
    std::array<double, maxSubBlock> releaseWork {};   // per base sample: activity, then release coefficient
    std::array<double, maxOversampled> fluxWork {};
    BypassRing bypassRing {};

    // The gain computer for the four 4x samples of base sample n, where everything but the
    // reduction state has run ahead: the overshoots in levelWork, the peak reductions in
    // peakReductionWork and the release coefficient in releaseWork.
    void chainGainSample (int n) noexcept
    {
        const auto& snapshot = snapshots.data()[n];
        if (snapshot.thresholdRise > 0.0)
            gain.reductionState = std::max (0.0, gain.reductionState - snapshot.thresholdRise);
        gain.releaseCoefficient = releaseWork.data()[n];
        const auto attack = snapshot.attackCoefficient, release = gain.releaseCoefficient;
        const auto pointSlope = snapshot.slope, makeup = snapshot.makeupDb, drive = snapshot.driveDb;
        auto state = gain.reductionState;
        auto reduction = 0.0;
        for (auto j = 4 * n; j < 4 * n + 4; ++j)
        {
            state = GainComputer::smoothedReduction (state, levelWork.data()[j], attack, release);
            reduction = std::max (peakReductionWork.data()[j], state * pointSlope);
            gainWork.data()[j] = makeup - reduction + drive;
        }
        gain.reductionState = state;
        gain.gainReduction = reduction;
        gain.blockPeakReduction = std::max (gain.blockPeakReduction, static_cast<float> (reduction));
    }

    // The sub-block's detector and gain computer in steps, so that their long chains can run
    // beside independent work (the kernels step them inside the models' loops). Detection
    // reaches up to `available` (the 4x samples whose snapshots are filled), one 4x sample a
    // step; the levels are converted to dB in whole base samples between steps, the activity,
    // overshoots and peak envelope run through them, the release coefficients follow, and the
    // reduction runs after them, one base sample a step.
    struct ChainCursor
    {
        std::int32_t detected = 0, converted = 0, released = 0, gained = 0, available = 0;
    };
    ChainCursor chainCursor {};

    void advanceChains() noexcept
    {
        auto& cursor = chainCursor;
        if (cursor.detected < cursor.available)
        {
            const auto j = cursor.detected++;
            const auto& snapshot = snapshots.data()[static_cast<unsigned> (j) / 4];
            levelWork.data()[j] = detector.step (oversampledMono.data()[j], snapshot.detectorTimeScale);
        }
        if (cursor.gained < cursor.released)
        {
            chainGainSample (cursor.gained / 4);
            cursor.gained += 4;
        }
    }
    // convert (levels, count): 10 log10 (max (1e-20, v)) in place. The activity and the peak
    // envelope, which need nothing but the levels and the signal, then run through them, and
    // the levels become overshoots; release (a Kernels::releaseCoefficients) then computes the
    // release coefficients of the base samples converted so far together, off the gain
    // computer's chain, in whole groups of `group`.
    template <typename Convert, typename Release>
    void convertDetected (Convert&& convert, Release&& release, int group) noexcept
    {
        auto& cursor = chainCursor;
        const auto whole = cursor.detected / 4 * 4;
        if (whole > cursor.converted)
        {
            convert (levelWork.data() + cursor.converted, whole - cursor.converted);
            for (auto n = cursor.converted / 4; n < whole / 4; ++n)
            {
                const auto& snapshot = snapshots.data()[n];
                releaseWork.data()[n] = gain.activity;
                for (auto j = 4 * n; j < 4 * n + 4; ++j)
                {
                    const auto overshoot = GainComputer::overshootOf (levelWork.data()[j], snapshot);
                    levelWork.data()[j] = overshoot;
                    gain.stepActivity (overshoot, oversampledRates);
                    const auto& rates = oversampledRates;
                    GainComputer::followPeak (gain.peakEnvelopeDb, gain.peakQuietBelow, oversampledMono.data()[j], rates.peakRiseDb,
                                rates.peakFallDb, rates.peakFallFactor, rates.peakFallFactorSafe);
                    peakReductionWork.data()[j] = GainComputer::peakReductionOf (gain.peakEnvelopeDb, snapshot);
                }
            }
            cursor.converted = whole;
        }
        const auto from = cursor.released / 4;
        const auto to = from + (cursor.converted / 4 - from) / group * group;
        if (to > from)
        {
            release (releaseWork.data() + from, snapshots.data() + from, to - from, oversampledPeriod,
                     oversampledRates.releaseStretchLog);
            cursor.released = 4 * to;
        }
    }
    void finishChains() noexcept
    {
        auto& cursor = chainCursor;
        while (cursor.detected < cursor.available)
            advanceChains();
        convertDetected (kernels->levelsDb, kernels->releaseCoefficients, 1);
        while (cursor.gained < cursor.available)
            advanceChains();
    }

};

// The kernels' way into the sub-block chain they run inside: its 4x rate constants and work
// buffers, and its detector and gain computer stepped between the models' iterations.
struct ChainAccess
{
    static const RateConstants& oversampledRates (const SignalChain& e) noexcept { return e.oversampledRates; }
    static double* railWork (SignalChain& e) noexcept { return e.railWork.data(); }
    static double* fluxWork (SignalChain& e) noexcept { return e.fluxWork.data(); }
    static void advanceChains (SignalChain& e) noexcept { e.advanceChains(); }
    template <typename Convert, typename Release>
    __attribute__ ((always_inline)) static void convertDetected (SignalChain& e, Convert&& convert, Release&& release,
                                                                 int group) noexcept
    {
        e.convertDetected (static_cast<Convert&&> (convert), static_cast<Release&&> (release), group);
    }
};
} // namespace vorl::engine
