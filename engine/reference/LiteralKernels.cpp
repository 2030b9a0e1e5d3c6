/*
 * Runs the gain models and the output stage in plain scalar loops and offers them through the same
 * Kernels table as the vector forms. For the models, modelQueue turns each queued sample into one
 * weighted power per knob point, and smoothPointPowers then averages those powers over the same
 * queue, so it has to run second. The audio itself goes through outputStage, which repeats the
 * models' rail, flux and restore steps on a block. Envelopes, filter states and carried samples
 * live in the caller's structures and are advanced in place, so samples must come in time order
 * and running a block twice changes the result.
 */
#include "LiteralKernels.h"

#include "GainChain.h"
#include "KnobMapping.h"
#include "LevelHold.h"
#include "OutputStage.h"
#include "OversamplingFilters.h"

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

// Advances the first `count` models by one input sample x and writes each model's weighted output
// power to out. The engine is passed as const, yet the states it refers to are changed. count may
// be at most simPointCount, the size of the level array.
void modelKnobPoints (const LevelHold::ModelWork& engine, double x, int count, int lowerIndex, const double* makeupDb,
                      double* out) noexcept
{
    const auto& m = engine.rates;
    const auto dt = 1.0 / engine.sampleRate;

    // One peak envelope serves every model.
    GainComputer::followPeak (engine.peak.db, engine.peak.quietBelow, x, m.peakRiseDb,
                                  m.peakFallDb, m.peakFallFactor,
                                  m.peakFallFactorSafe);

    auto& lanes = engine.models;
    std::array<double, LevelHold::simPointCount> level {};
    auto* levels = level.data();
    for (auto j = 0; j < count; ++j)
    {
        const auto& point = engine.points.data()[j];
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

        // Points that share a detector skip this step, so their own meanSquare and slowAverage
        // stand still. Point 0 must have a distinct detector, because there is no level before it
        // to copy.
        if (point.distinctDetector)
        {
            steps::detectorStep<ScalarMath> (meanSquare, slowAverage, [&] { return x * x * dt; }, dt, point.detectorTimeScale,
                                             m.averageStep, m.averageScale);
            levels[j] = steps::levelDb<ScalarMath> (meanSquare);
        }
        else
        {
            // A run of sharing points hands one level along from neighbour to neighbour. The slot
            // at simPointCount - 1 instead takes the level of lowerIndex, which must be a smaller
            // index so that its level is already computed for this sample.
            levels[j] = j == LevelHold::simPointCount - 1 ? levels[lowerIndex] : levels[j - 1];
        }

        const auto overshoot = steps::overshootOf<ScalarMath> (levels[j], point.thresholdDb);

        // Kept because the incremental release factor below is updated from the old and the new
        // activity together.
        const auto previousActivity = activity;
        activity = steps::activityAfter<ScalarMath> (activity, overshoot, m.activityRise, m.activityFall);

        const auto stretchLog = engine.rates.releaseStretchLog;
        // Counting from 0, 255 samples update the factor incrementally and the 256th computes it
        // afresh from the activity, which discards the rounding error gathered in between.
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

        // Uses the release factor just updated for this sample, so it has to follow the refresh
        // above.
        reductionState = steps::smoothedReduction<ScalarMath> (reductionState, overshoot, point.attackCoefficient,
                                                               point.releaseStep, releaseFactor);

        const auto peakReduction = steps::peakReductionOf<ScalarMath> (engine.peak.db, point.thresholdDb);
        const auto gainDb = makeupDb[j] - steps::gainReductionOf<ScalarMath> (reductionState, point.slope, peakReduction);
        // The conversion from dB is passed as a callable, so the step can leave it out when gainDb
        // equals lastGainDb.
        steps::gainWhereChanged<ScalarMath> (gainDb, lastGainDb, gainLinear,
                                             [gainDb] { return steps::linearGain<ScalarMath> (gainDb); });

        const auto r = OutputStage::railed (x * gainLinear);
        fluxState = steps::fluxAfter (r, fluxState, m.fluxGain, m.fluxLeak);
        const auto e = OutputStage::saturationError (fluxState);
        // Rounded to single precision as in outputStage, so the power measured below is that of a
        // float output sample.
        const auto o = static_cast<float> (steps::restored (e, previousSaturation, r, m.fluxLeak, m.fluxInverse)
                                           * point.outputTrim);
        // Only now may the old error be replaced, since restored needs both the present and the
        // previous one.
        previousSaturation = e;

        // The states are stored by filter state first and lane second, while the step wants one
        // lane's four side by side; hence the copy here and the copy back below.
        std::array<double, 4> weighting {};
        for (std::size_t k = 0; k < 4; ++k)
            weighting[k] = lanes.weightingState[k][lane];
        out[j] = steps::kWeightedPower (static_cast<double> (o), weighting, weighting, engine.kWeighting.data());
        for (std::size_t k = 0; k < 4; ++k)
            lanes.weightingState[k][lane] = weighting[k];
    }
}

// One sample at a time, in the order queued.
void modelQueue (const LevelHold::ModelWork& engine, GainChain&) noexcept
{
    auto& queue = engine.queue;
    for (std::size_t k = 0; k < static_cast<std::size_t> (queue.count); ++k)
    {
        const auto& sample = queue.samples[k];
        // Without a valid extra point only the table points run, and the extra slot of this
        // sample's powers keeps its old content.
        modelKnobPoints (engine, sample.x, LevelHold::tablePointCount + (sample.extraValid ? 1 : 0),
                         sample.lowerIndex, queue.totalMakeupDb[k].data(), queue.powers[k].data());
    }
}

// In place: mean squares on entry, levels in dB on return, by the step the models use for their
// detectors.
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

// In place: flux values on entry, their saturation errors on return.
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
        // With 3e38 in both channels the float sum is infinite, and the double branch gives 3e38.
        // An infinite or NaN sample takes that branch too and stays non-finite.
        mean[j] = std::isfinite (sum) ? static_cast<double> (sum) / 2.0
                                      : (static_cast<double> (left[j]) + static_cast<double> (right[j])) / 2.0;
    }
}

// Gain, soft rails, then a leaky flux integrator whose core saturates as tanh; the flux
// error is turned back into a signal error by the exact inverse of the integrator, so an
// unsaturated core passes the railed signal unchanged. The trim removes the drive again.
void outputStage (const float* channel, const double* gains, int count, const SampleSnapshot* snapshotsIn,
                  const RateConstants& rates, ChannelFilterState& state, double* rails, double* flux,
                  float* evenOut, float* oddOut) noexcept
{

    // rails and flux are the caller's work buffers and need room for count values each.
    for (auto j = 0; j < count; ++j)
        rails[j] = OutputStage::railed (static_cast<double> (channel[j]) * gains[j]);

    auto fluxState = state.fluxState;
    for (auto j = 0; j < count; ++j)
    {
        fluxState = steps::fluxAfter (rails[j], fluxState, rates.fluxGain,
                                            rates.fluxLeak);
        flux[j] = fluxState;
    }
    // Saved before the next call, which overwrites the flux buffer with saturation errors.
    state.fluxState = fluxState;

    saturationErrors (flux, count);

    // The carried pair must be read before the loop below replaces it. count has to be even and at
    // least 2, or the pair would not be fully renewed in even, odd order.
    evenOut[0] = state.carriedOutput[0];
    oddOut[0] = state.carriedOutput[1];

    auto previous = state.previousSaturation;
    for (auto j = 0; j < count; ++j)
    {
        const auto error = flux[j];
        // One snapshot serves four oversampled samples: j = 0 to 3 use snapshot 0, j = 4 to 7 use
        // snapshot 1.
        const auto o = static_cast<float> (steps::restored (error, previous, rails[j],
                                                                  rates.fluxLeak,
                                                                  rates.fluxInverse)
                                           * snapshotsIn[j / 4].outputTrim);
        previous = error;

        // Two 4x samples late: the last two of the sub-block are carried into the next one.
        const auto p = j + 2;
        // With count = 8, j = 0 to 5 fill evenOut[1], oddOut[1] and so on up to oddOut[3], while j
        // = 6 and 7 go to carriedOutput[0] and [1].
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

// Two one-pole averages in series for each table point, with coefficients c1 and c2 given per
// queued sample.
void smoothPointPowers (const LevelHold::ModelWork& engine, const double* c1, const double* c2, double* lower,
                        double* upper) noexcept
{
    const auto& queue = engine.queue;
    auto* power = engine.models.outputPower.data();
    auto* powerSlow = engine.models.outputPowerSlow.data();
    for (std::size_t k = 0; k < static_cast<std::size_t> (queue.count); ++k)
    {
        const auto& sample = queue.samples[k];
        const auto* out = queue.powers[k].data();
        const auto* shiftPower = queue.makeupShiftPower[k].data();
        // An inactive sample leaves both averages as they are, but its lower and upper are still
        // written from the held values.
        if (sample.active)
            for (auto r = 0; r < LevelHold::tablePointCount; ++r)
            {
                power[r] = steps::onePoleAfter (power[r], out[r] * shiftPower[r], c1[k]);
                // Takes the first average as just updated, so the two lines cannot be swapped.
                powerSlow[r] = steps::onePoleAfter (powerSlow[r], power[r], c2[k]);
            }
        lower[k] = powerSlow[sample.lowerIndex];
        // lowerIndex + 1 must still be a valid point, so lowerIndex can be at most the last but
        // one.
        upper[k] = powerSlow[sample.lowerIndex + 1];
    }
}

void powersDb (double* values, int count) noexcept
{
    for (auto j = 0; j < count; ++j)
        values[j] = steps::powerDb<ScalarMath> (values[j]);
}

// In place: activities on entry, release coefficients on return, each computed with the release
// time and growth of its own snapshot.
void releaseCoefficients (double* activities, const SampleSnapshot* snapshots, int count,
                          double period, double stretchLog) noexcept
{
    for (auto n = 0; n < count; ++n)
        activities[n] = GainComputer::releaseCoefficientFor (activities[n], snapshots[n].releaseTime,
                                                                 snapshots[n].releaseGrowth, period, stretchLog);
}

void refreshMakeup (const LevelHold::ModelWork& engine, float level, std::int32_t row, float rowFraction, int count) noexcept
{
    auto& lanes = engine.models;
    for (auto i = 0; i < count; ++i)
    {
        auto& point = engine.points.data()[i];
        const auto lane = static_cast<std::size_t> (i);
        const auto total = steps::makeupDbFor<ScalarMath> (
                               level, point.refreshThresholdDb, point.refreshSlope,
                               KnobMapping::correctionAt (row, rowFraction, point.column, point.columnFraction))
                           + point.refreshDriveDb;
        // Must run before point.totalMakeupDb is overwritten, because the shift is worked out from
        // the old total and the new one.
        lanes.makeupShiftDb[lane]
            = steps::makeupShiftAfter (lanes.makeupShiftDb[lane], static_cast<double> (total), point.totalMakeupDb);
        point.totalMakeupDb = static_cast<double> (total);
        lanes.makeupShiftPower[lane] = steps::makeupShiftPower<ScalarMath> (lanes.makeupShiftDb[lane]);
        // The total is held both in the point and in the lane array, and the two must change
        // together.
        lanes.totalMakeupDb[lane] = point.totalMakeupDb;
    }
}
} // namespace

const Kernels& literalKernels() noexcept
{
    // The entries go by position. levelsDb, linearGains, saturationErrors and powersDb share one
    // signature, so swapping two of them would still compile. The two oversampling filters are not
    // defined here but taken from the oversampling namespace.
    static constexpr Kernels kernels { "literal", 1, modelQueue, levelsDb, linearGains,
                                                         saturationErrors, channelMean, smoothPointPowers, powersDb,
                                                         releaseCoefficients, refreshMakeup, outputStage,
                                                         oversampling::interpolate2x, oversampling::decimate2x };
    return kernels;
}
} // namespace vorl::engine
