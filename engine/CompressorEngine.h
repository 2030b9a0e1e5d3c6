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

// The whole signal path of one plug-in instance, made of its stages: knob glide and mapping,
// part level, 4x oversampled detector, gain computer and output stage, level hold and the
// latency-aligned bypass. Fixed size, no heap memory, at most two channels; any block length.
// prepare() runs off the audio path; everything else runs on the audio thread. The processor
// calls prepare, setKnob, restorePartLevel, process, bypass and readout;
// the kernels reach the chain through ChainAccess.
class CompressorEngine
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int maxSubBlock = 64;
    static constexpr int maxOversampled = 4 * maxSubBlock;
    static constexpr int latencySamples = BypassRing::delaySamples;
    // Input beyond +-64 (+36 dBFS) is damage, not playing: it counts as silence, as non-finite
    // input does. Far above any real signal (the output rails sit near +9 dBFS), and it keeps a
    // burst of huge values from overflowing the 4x path or swamping the slow level states.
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

    using SampleSnapshot = ::SampleSnapshot;
    using ChannelFilterState = ::ChannelFilterState;
    using SimPoint = LevelHold::SimPoint;
    using ModelLanes = LevelHold::ModelLanes;
    using Kernels = ::Kernels;
    static constexpr int maxQueued = LevelHold::maxQueued;

    static const Kernels& baselineKernels() noexcept;
    static const Kernels& avx2Kernels() noexcept;     // baselineKernels() where AVX2 or FMA is missing
    static const Kernels& avx512Kernels() noexcept;   // avx2Kernels() where AVX-512F, DQ or VL is missing
    static bool hasAvx2() noexcept;
    static bool hasAvx512() noexcept;   // AVX-512F, DQ and VL, and AVX2 and FMA
    static const Kernels& productKernels() noexcept { return hasAvx512() ? avx512Kernels() : avx2Kernels(); }

    explicit CompressorEngine (const Kernels& kernelTable = productKernels()) noexcept : kernels (&kernelTable)
    {
        levelHold.useKernels (kernelTable);
    }

    // What the processor publishes after a block: the largest gain reduction since the block
    // began (positive dB), and the learned part level with how long it has been learned.
    struct Readout
    {
        float blockPeakReductionDb = 0.0f;
        float partLevelDb = -18.0f;
        double partSeconds = 0.0;
    };

    // Off the audio path: coefficients for the rate, then reset(). Bad rates mean 44.1 kHz.
    void prepare (double rate) noexcept;
    // Clears running state and stops the knob's glide at its target; keeps the learned part
    // level, the level hold's measurement and every coefficient.
    void reset() noexcept;
    // The knob's new target, clamped to 0 .. 100; the knob glides there over about 20 ms.
    // Before a prepare or reset it sets where the knob rests.
    void setKnob (float target) noexcept;
    // A part level from a saved state. Non-finite levels and durations of 0 or less are refused.
    void restorePartLevel (float levelDb, double seconds) noexcept;
    // One host block in place, any length: channels[0 .. numChannels) hold n samples each,
    // numChannels 0 .. 2. The input is also kept for the bypass, so a switch to it is seamless.
    void process (float* const* channels, int numChannels, int n) noexcept;
    // A bypassed block in place: the input delayed by latencySamples, as the processed path.
    void bypass (float* const* channels, int numChannels, int n) noexcept;
    Readout readout() const noexcept { return { gain.blockPeakReduction, partLevel.levelDb(), partLevel.seconds() }; }
    // The knob value in force, glided towards the target.
    float knob() const noexcept { return knobGlide.value(); }
    // Which form of the hot stages runs (baselineKernels(), avx2Kernels(), avx512Kernels(), or the
    // literal form).
    void useKernels (const Kernels& kernelTable) noexcept
    {
        kernels = &kernelTable;
        levelHold.useKernels (kernelTable);
    }
    const Kernels& kernelsInUse() const noexcept { return *kernels; }

    // The literal scalar form of the hot stages, which the tests hold the others to (in the
    // engine's reference library, linked by the tests and the bench only).
    static const Kernels& literalKernels() noexcept;

    // The engine's vector maths as each kernel form compiles it, on arrays of one vector's lanes
    // (in the engine's vector-math library, linked by the tests only).
    struct VectorMathForm
    {
        const char* name;
        int lanes;
        void (*exp) (const double* in, double* out);
        void (*expm1) (const double* in, double* out);
        void (*log10) (const double* in, double* out);
        void (*tanh) (const double* in, double* out);
    };
    static const VectorMathForm& baselineVectorMath() noexcept;
    static const VectorMathForm& avx2VectorMath() noexcept;     // only where hasAvx2()
    static const VectorMathForm& avx512VectorMath() noexcept;   // only where hasAvx512()

    // Each stage step that chooses or takes a minimum or maximum, as step (a, b, c), on numbers
    // with ScalarMath and on one vector of the baseline kernels' lanes with their LaneMath, both
    // compiled as the baseline kernels are (in the engine's vector-math library, for the tests).
    template <typename Value>
    struct StepForm
    {
        const char* name;
        Value (*numbers) (Value a, Value b, Value c);
        // out[i] = step (a[i], b[i], c[i]) for the `lanes` values of one vector.
        void (*lanes) (const Value* a, const Value* b, const Value* c, Value* out);
    };
    template <typename Value>
    struct StepForms
    {
        int lanes;
        const StepForm<Value>* first;
        int count;
        const StepForm<Value>* begin() const noexcept { return first; }
        const StepForm<Value>* end() const noexcept { return first + count; }
    };
    static StepForms<double> stepForms() noexcept;
    static StepForms<float> floatStepForms() noexcept;   // the makeup, in single precision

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
    static const RateConstants& oversampledRates (const CompressorEngine& e) noexcept { return e.oversampledRates; }
    static double* railWork (CompressorEngine& e) noexcept { return e.railWork.data(); }
    static double* fluxWork (CompressorEngine& e) noexcept { return e.fluxWork.data(); }
    static void advanceChains (CompressorEngine& e) noexcept { e.advanceChains(); }
    template <typename Convert, typename Release>
    __attribute__ ((always_inline)) static void convertDetected (CompressorEngine& e, Convert&& convert, Release&& release,
                                                                 int group) noexcept
    {
        e.convertDetected (static_cast<Convert&&> (convert), static_cast<Release&&> (release), group);
    }
};
