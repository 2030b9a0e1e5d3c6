#include "LiteralKernels.h"
#include "SignalChain.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vorl::engine
{
// The hot stages exactly as written: one model at a time, every step in its order, the
// platform's scalar libm. The steps are the stages' own (StageSteps.inc, on numbers); only the
// loops are this file's. The product's kernels must match these within the tests' bounds.
namespace
{

void modelKnobPoints (LevelHold& engine, double x, int count, int lowerIndex, const double* makeupDb,
                      double* out) noexcept
{
    const auto& m = engine.modelRateConstants();
    const auto dt = 1.0 / LevelHoldAccess::sampleRate (engine);

    // One peak envelope serves every model.
    GainComputer::followPeak (LevelHoldAccess::modelPeakDb (engine), LevelHoldAccess::modelPeakQuietBelow (engine), x, m.peakRiseDb,
                                  m.peakFallDb, m.peakFallFactor,
                                  m.peakFallFactorSafe);

    auto& lanes = LevelHoldAccess::models (engine);
    std::array<double, SignalChain::simPointCount> level {};
    auto* levels = level.data();
    for (auto j = 0; j < count; ++j)
    {
        const auto& point = LevelHoldAccess::points (engine).data()[j];
        const auto lane = static_cast<std::size_t> (j);
        auto& meanSquare = lanes.meanSquare[lane];
        auto& slowAverage = lanes.slowAverage[lane];
        auto& activity = lanes.activity[lane];
        auto& releaseFactor = lanes.releaseFactor[lane];
        auto& releaseRefreshCount = lanes.releaseRefreshCount[lane];
        auto& reductionState = lanes.reductionState[lane];
        auto& lastGainDb = lanes.lastGainDb[lane];
        auto& gainLinear = lanes.gainLinear[lane];
        auto& fluxState = lanes.fluxState[lane];
        auto& previousSaturation = lanes.previousSaturation[lane];

        if (point.distinctDetector)
        {
            steps::detectorStep<ScalarMath> (meanSquare, slowAverage, [&] { return x * x * dt; }, dt, point.detectorTimeScale,
                                             m.averageStep, m.averageScale);
            levels[j] = steps::levelDb<ScalarMath> (meanSquare);
        }
        else
        {
            levels[j] = j == SignalChain::simPointCount - 1 ? levels[lowerIndex] : levels[j - 1];
        }

        const auto overshoot = steps::overshootOf<ScalarMath> (levels[j], point.thresholdDb);

        const auto previousActivity = activity;
        activity = steps::activityAfter<ScalarMath> (activity, overshoot, m.activityRise, m.activityFall);

        const auto stretchLog = engine.modelRateConstants().releaseStretchLog;
        if (++releaseRefreshCount == 256)
        {
            releaseRefreshCount = 0;
            releaseFactor = steps::exactReleaseFactor<ScalarMath> (activity, point.releaseGrowth, stretchLog);
        }
        else
        {
            releaseFactor = steps::releaseFactorAfter (releaseFactor, previousActivity, activity, point.releaseGrowth,
                                                       stretchLog);
        }

        reductionState = steps::smoothedReduction<ScalarMath> (reductionState, overshoot, point.attackCoefficient,
                                                               point.releaseStep, releaseFactor);

        const auto peakReduction = steps::peakReductionOf<ScalarMath> (LevelHoldAccess::modelPeakDb (engine), point.thresholdDb);
        const auto gainDb = makeupDb[j] - steps::gainReductionOf<ScalarMath> (reductionState, point.slope, peakReduction);
        steps::gainWhereChanged<ScalarMath> (gainDb, lastGainDb, gainLinear,
                                             [gainDb] { return steps::linearGain<ScalarMath> (gainDb); });

        const auto r = OutputStage::railed (x * gainLinear);
        fluxState = steps::fluxAfter (r, fluxState, m.fluxGain, m.fluxLeak);
        const auto e = OutputStage::saturationError (fluxState);
        const auto o = static_cast<float> (steps::restored (e, previousSaturation, r, m.fluxLeak, m.fluxInverse)
                                           * point.outputTrim);
        previousSaturation = e;

        std::array<double, 4> weighting {};
        for (std::size_t k = 0; k < 4; ++k)
            weighting[k] = lanes.weightingState[k][lane];
        out[j] = engine.kWeightedPower (weighting, static_cast<double> (o));
        for (std::size_t k = 0; k < 4; ++k)
            lanes.weightingState[k][lane] = weighting[k];
    }
}

// One sample at a time, in the order queued.
void modelQueue (LevelHold& engine, SignalChain&) noexcept
{
    auto& queue = LevelHoldAccess::queue (engine);
    for (std::size_t k = 0; k < static_cast<std::size_t> (queue.count); ++k)
    {
        const auto& sample = queue.samples[k];
        modelKnobPoints (engine, sample.x, SignalChain::tablePointCount + (sample.extraValid ? 1 : 0),
                         sample.lowerIndex, queue.totalMakeupDb[k].data(), queue.powers[k].data());
    }
}

void levelsDb (double* values, int count) noexcept
{
    for (auto j = 0; j < count; ++j)
        values[j] = steps::levelDb<ScalarMath> (values[j]);
}

void linearGains (double* values, int count) noexcept
{
    for (auto j = 0; j < count; ++j)
        values[j] = steps::linearGain<ScalarMath> (values[j]);
}

void saturationErrors (double* values, int count) noexcept
{
    for (auto j = 0; j < count; ++j)
        values[j] = OutputStage::saturationError (values[j]);
}
void channelMean (const float* left, const float* right, int count, double* mean) noexcept
{
    for (auto j = 0; j < count; ++j)
    {
        // Two huge finite samples overflow a float sum; only then add in double.
        const auto sum = left[j] + right[j];
        mean[j] = std::isfinite (sum) ? static_cast<double> (sum) / 2.0
                                      : (static_cast<double> (left[j]) + static_cast<double> (right[j])) / 2.0;
    }
}

// Gain, soft rails, then a leaky flux integrator whose core saturates as tanh; the flux
// error is turned back into a signal error by the exact inverse of the integrator, so an
// unsaturated core passes the railed signal unchanged. The trim removes the drive again.
void outputStage (SignalChain& engine, const float* channel, const double* gains, int count,
                  const SampleSnapshot* snapshotsIn, ChannelFilterState& state,
                  float* evenOut, float* oddOut) noexcept
{
    auto* rails = ChainAccess::railWork (engine);
    auto* flux = ChainAccess::fluxWork (engine);

    for (auto j = 0; j < count; ++j)
        rails[j] = OutputStage::railed (static_cast<double> (channel[j]) * gains[j]);

    auto fluxState = state.fluxState;
    for (auto j = 0; j < count; ++j)
    {
        fluxState = steps::fluxAfter (rails[j], fluxState, ChainAccess::oversampledRates (engine).fluxGain,
                                            ChainAccess::oversampledRates (engine).fluxLeak);
        flux[j] = fluxState;
    }
    state.fluxState = fluxState;

    saturationErrors (flux, count);

    evenOut[0] = state.carriedOutput[0];
    oddOut[0] = state.carriedOutput[1];

    auto previous = state.previousSaturation;
    for (auto j = 0; j < count; ++j)
    {
        const auto error = flux[j];
        const auto o = static_cast<float> (steps::restored (error, previous, rails[j],
                                                                  ChainAccess::oversampledRates (engine).fluxLeak,
                                                                  ChainAccess::oversampledRates (engine).fluxInverse)
                                           * snapshotsIn[j / 4].outputTrim);
        previous = error;

        // Two 4x samples late: the last two of the sub-block are carried into the next one.
        const auto p = j + 2;
        if (p < count)
        {
            if (p % 2 == 0)
                evenOut[p / 2] = o;
            else
                oddOut[(p - 1) / 2] = o;
        }
        else
        {
            state.carriedOutput[static_cast<std::size_t> (p - count)] = o;
        }
    }
    state.previousSaturation = previous;
}

void smoothPointPowers (LevelHold& engine, const double* c1, const double* c2, double* lower,
                        double* upper) noexcept
{
    const auto& queue = LevelHoldAccess::queue (engine);
    auto* power = LevelHoldAccess::models (engine).outputPower.data();
    auto* powerSlow = LevelHoldAccess::models (engine).outputPowerSlow.data();
    for (std::size_t k = 0; k < static_cast<std::size_t> (queue.count); ++k)
    {
        const auto& sample = queue.samples[k];
        const auto* out = queue.powers[k].data();
        const auto* shiftPower = queue.makeupShiftPower[k].data();
        if (sample.active)
            for (auto r = 0; r < SignalChain::tablePointCount; ++r)
            {
                power[r] = steps::onePoleAfter (power[r], out[r] * shiftPower[r], c1[k]);
                powerSlow[r] = steps::onePoleAfter (powerSlow[r], power[r], c2[k]);
            }
        lower[k] = powerSlow[sample.lowerIndex];
        upper[k] = powerSlow[sample.lowerIndex + 1];
    }
}

void powersDb (double* values, int count) noexcept
{
    for (auto j = 0; j < count; ++j)
        values[j] = steps::powerDb<ScalarMath> (values[j]);
}

void releaseCoefficients (double* activities, const SampleSnapshot* snapshots, int count,
                          double period, double stretchLog) noexcept
{
    for (auto n = 0; n < count; ++n)
        activities[n] = GainComputer::releaseCoefficientFor (activities[n], snapshots[n].releaseTime,
                                                                 snapshots[n].releaseGrowth, period, stretchLog);
}

void refreshMakeup (LevelHold& engine, float level, std::int32_t row, float rowFraction, int count) noexcept
{
    auto& lanes = LevelHoldAccess::models (engine);
    for (auto i = 0; i < count; ++i)
    {
        auto& point = LevelHoldAccess::points (engine).data()[i];
        const auto lane = static_cast<std::size_t> (i);
        const auto total = steps::makeupDbFor<ScalarMath> (
                               level, point.refreshThresholdDb, point.refreshSlope,
                               KnobMapping::correctionAt (row, rowFraction, point.column, point.columnFraction))
                           + point.refreshDriveDb;
        lanes.makeupShiftDb[lane]
            = steps::makeupShiftAfter (lanes.makeupShiftDb[lane], static_cast<double> (total), point.totalMakeupDb);
        point.totalMakeupDb = static_cast<double> (total);
        lanes.makeupShiftPower[lane] = steps::makeupShiftPower<ScalarMath> (lanes.makeupShiftDb[lane]);
        lanes.totalMakeupDb[lane] = point.totalMakeupDb;
    }
}
} // namespace

const Kernels& literalKernels() noexcept
{
    static constexpr Kernels kernels { "literal", 1, modelQueue, levelsDb, linearGains,
                                                         saturationErrors, channelMean, smoothPointPowers, powersDb,
                                                         releaseCoefficients, refreshMakeup, outputStage,
                                                         oversampling::interpolate2x, oversampling::decimate2x };
    return kernels;
}
} // namespace vorl::engine
