#pragma once

// The product's hot stages, compiled twice: once for baseline x86-64 (SSE2) and once with
// AVX2 and FMA, each into its own namespace. Both do the same operations in the same order as
// the literal form, with contraction into FMA off; the transcendental functions are the inline
// four-lane functions of VectorMath.h, which give the same results on both.
//
// The models of the level hold run across models: every step runs over all lanes of the
// engine's structure of arrays. Points that share a detector compute it once, packed into as
// few lanes as there are distinct detectors.

#include "CompressorEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#define VORL_VECTOR_MATH_NAMESPACE VORL_KERNEL_NAMESPACE
#include "VectorMath.h"
#undef VORL_VECTOR_MATH_NAMESPACE

namespace VORL_KERNEL_NAMESPACE
{
constexpr int width = 4;

inline void log10Lanes (const double* in, double* out) noexcept
{
    storeDoubles (out, log10 (loadDoubles (in)));
}
inline void expLanes (const double* in, double* out) noexcept
{
    storeDoubles (out, exp (loadDoubles (in)));
}

// The first `count` (1 .. 4) values as a vector, padded with `pad`. Built from scalars: these
// come from scalar stores, and a vector load of them would wait for the stores to drain.
inline Doubles gatherLanes (const double* v, int count, double pad) noexcept
{
    return Doubles { v[0], count > 1 ? v[1] : pad, count > 2 ? v[2] : pad, count > 3 ? v[3] : pad };
}
inline void scatterLanes (Doubles value, double* v, int count) noexcept
{
    for (auto j = 0; j < count; ++j)
        v[j] = value[j];
}

// out[j] = f (in[j]) for j < count, in lane groups; a short tail is padded with 1.
template <typename Function>
inline void forLaneGroups (const double* in, double* out, int count, Function f) noexcept
{
    auto j = 0;
    for (; j + width <= count; j += width)
        storeDoubles (out + j, f (loadDoubles (in + j)));
    if (j < count)
        scatterLanes (f (gatherLanes (in + j, count - j, 1.0)), out + j, count - j);
}

inline void levelsDb (double* values, int count) noexcept
{
    forLaneGroups (values, values, count, [] (Doubles v) { return 10.0 * log10 (v > 1e-20 ? v : splat (1e-20)); });
}

inline void linearGains (double* values, int count) noexcept
{
    forLaneGroups (values, values, count, [] (Doubles v) { return exp (v * 0.11512925464970228); });
}

template <typename Value>
inline Value seriesError (Value z, Value z2) noexcept
{
    const auto series = (((0.021869488536155203 - 0.008863235529902197 * z2) * z2 - 0.05396825396825397) * z2
                         + 0.13333333333333333) * z2
                        - 0.3333333333333333;
    return z2 * z * series;
}

// tanh of a lane group, skipped when every lane takes the series instead.
inline Doubles tanhWhereNeeded (Doubles z) noexcept
{
    const auto needed = z * z >= 0.01;
    if ((needed[0] | needed[1] | needed[2] | needed[3]) == 0)
        return splat (0.0);
    return tanh (z);
}

// tanh (z) - z, or the series where the difference is small.
inline Doubles saturationError (Doubles z) noexcept
{
    const auto z2 = z * z;
    return select (z2 >= 0.01, tanhWhereNeeded (z) - z, seriesError (z, z2));
}

inline void saturationErrors (double* values, int count) noexcept
{
    forLaneGroups (values, values, count, saturationError);
}

// Lanes for the 14 models, a whole number of vectors.
constexpr int lanes = CompressorEngine::ModelLanes::count;
static_assert (lanes % width == 0);

// The models over every queued sample, stage by stage: each recursive stage runs through the
// samples in order, lanes side by side; the conversions between them (logarithms, gains,
// saturation) run over all samples at once, with nothing waiting on them in between. The
// extra point's lane runs only for samples that have the extra point; for the others its state
// is put back after each stage, as if it had not run.
inline void modelQueue (CompressorEngine& e) noexcept
{
    using Engine = CompressorEngine;
    constexpr auto extraLane = static_cast<std::size_t> (Engine::simPointCount - 1);
    auto& queue = e.levelHoldQueue;
    const auto n = static_cast<std::size_t> (queue.count);
    const auto* m = e.modelCoefficients.data();
    const auto dt = 1.0 / e.sampleRate;
    auto& model = e.modelLanes;
    const auto& samples = queue.samples;

    auto anyExtra = false;
    for (std::size_t k = 0; k < n; ++k)
        anyExtra = anyExtra || samples[k].extraValid;

    // One peak envelope serves every model.
    double peakDb[Engine::maxQueued];
    for (std::size_t k = 0; k < n; ++k)
    {
        Engine::followPeak (e.modelPeakDb, e.modelPeakQuietBelow, samples[k].x, m[Engine::peakRiseAt],
                            m[Engine::peakFallAt], m[Engine::peakFallFactorAt], m[Engine::peakFallFactorSafeAt]);
        peakDb[k] = e.modelPeakDb;
    }

    // Detectors: only the points that run their own, packed into as few lanes as there are.
    alignas (32) double meanSquare[lanes], slowAverage[lanes], timeScale[lanes];
    std::size_t owner[lanes];
    std::size_t detectors = 0, extraSlot = lanes;
    for (std::size_t j = 0; j <= extraLane; ++j)
        if (model.distinctDetector[j] && (j < extraLane || anyExtra))
        {
            if (j == extraLane)
                extraSlot = detectors;
            owner[detectors] = j;
            meanSquare[detectors] = model.meanSquare[j];
            slowAverage[detectors] = model.slowAverage[j];
            timeScale[detectors] = model.detectorTimeScale[j];
            ++detectors;
        }
    const auto detectorLanes = (detectors + width - 1) / width * width;
    for (auto d = detectors; d < detectorLanes; ++d)
    {
        meanSquare[d] = slowAverage[d] = 0.0;
        timeScale[d] = 1.0;
    }

    const auto averageStep = m[Engine::averageStepAt], averageScale = m[Engine::averageScaleAt];
    alignas (32) double detected[Engine::maxQueued][lanes];
    for (std::size_t k = 0; k < n; ++k)
    {
        const auto x = samples[k].x;
        const auto holdExtra = extraSlot < lanes && ! samples[k].extraValid;
        const auto heldMeanSquare = holdExtra ? meanSquare[extraSlot] : 0.0;
        const auto heldSlowAverage = holdExtra ? slowAverage[extraSlot] : 0.0;
        for (std::size_t d = 0; d < detectorLanes; ++d)
        {
            const auto ms = meanSquare[d];
            const auto ratio = ms > 0.0 ? std::min (slowAverage[d] / ms, 1.0) : 0.0;
            const auto w = (1e-6 + 1e-5 * ratio) * timeScale[d];
            const auto next = (x * x * dt + w * ms) / (dt + w);
            meanSquare[d] = next;
            slowAverage[d] = (next * averageStep + slowAverage[d]) * averageScale;
            detected[k][d] = std::max (1e-20, next);
        }
        if (holdExtra)
        {
            meanSquare[extraSlot] = heldMeanSquare;
            slowAverage[extraSlot] = heldSlowAverage;
        }
    }
    for (std::size_t d = 0; d < detectors; ++d)
    {
        model.meanSquare[owner[d]] = meanSquare[d];
        model.slowAverage[owner[d]] = slowAverage[d];
    }
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t d = 0; d < detectorLanes; d += width)
            log10Lanes (detected[k] + d, detected[k] + d);

    // Each lane's level from the detector it reads: its own, the point's before it, or for the
    // extra point without its own, the lower neighbour's. Gathered, not scattered, so that the
    // stages after read whole vectors that were written whole.
    std::size_t source[lanes] {};   // the padding lanes read detector 0
    for (std::size_t d = 0; d < detectors; ++d)
        source[owner[d]] = d;
    for (std::size_t j = 1; j < extraLane; ++j)
        if (! model.distinctDetector[j])
            source[j] = source[j - 1];
    alignas (32) double levels[Engine::maxQueued][lanes];
    for (std::size_t k = 0; k < n; ++k)
    {
        if (! model.distinctDetector[extraLane] || extraSlot == lanes)
            source[extraLane] = source[static_cast<std::size_t> (samples[k].lowerIndex)];
        for (std::size_t j = 0; j < lanes; ++j)
            levels[k][j] = 10.0 * detected[k][source[j]];
    }

    auto* threshold = model.thresholdDb.data();
    auto* slope = model.slope.data();
    auto* trim = model.outputTrim.data();
    auto* attack = model.attackCoefficient.data();
    auto* releaseStep = model.releaseStep.data();
    auto* growth = model.releaseGrowth.data();
    auto* reduction = model.reductionState.data();
    auto* activity = model.activity.data();
    auto* releaseFactor = model.releaseFactor.data();
    auto* lastGainDb = model.lastGainDb.data();
    auto* gainLinear = model.gainLinear.data();
    auto* flux = model.fluxState.data();
    auto* previous = model.previousSaturation.data();
    auto* s0 = model.weightingState[0].data();
    auto* s1 = model.weightingState[1].data();
    auto* s2 = model.weightingState[2].data();
    auto* s3 = model.weightingState[3].data();

    // Lanes whose state stays as it was for a sample: the extra point's, when the sample has none.
    alignas (32) static constexpr double keepNone[lanes] {};
    alignas (32) static constexpr double keepExtra[lanes] { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0 };
    static_assert (extraLane == 13);

    // Overshoot, activity, the release factor, the reduction and the gain in dB.
    const auto rise = m[Engine::activityRiseAt], fall = m[Engine::activityFallAt];
    const auto stretchLog = e.releaseStretchLog;
    alignas (32) double gainDb[Engine::maxQueued][lanes], exponential[Engine::maxQueued][lanes];
    for (std::size_t k = 0; k < n; ++k)
    {
        const auto holdExtra = ! samples[k].extraValid;
        const auto* keep = holdExtra ? keepExtra : keepNone;
        const auto count = holdExtra ? extraLane : extraLane + 1;
        const auto* level = levels[k];
        alignas (32) double makeup[lanes];
        std::copy_n (queue.totalMakeupDb[k].data(), lanes, makeup);

        alignas (32) double overshoot[lanes];
        for (std::size_t j = 0; j < lanes; ++j)
        {
            const auto o = std::max (0.0, level[j] - threshold[j]);
            overshoot[j] = o;
            const auto before = activity[j];
            const auto after = o > 0.0 ? before + (1.0 - before) * rise : before + -before * fall;
            const auto d = -(after - before) * growth[j] * stretchLog;
            const auto factor = releaseFactor[j];
            activity[j] = keep[j] > 0.0 ? before : after;
            releaseFactor[j] = keep[j] > 0.0 ? factor : factor * (((d / 6.0 + 0.5) * d + 1.0) * d + 1.0);
        }
        for (std::size_t j = 0; j < count; ++j)
        {
            auto& refreshCount = model.releaseRefreshCount[j];
            if (++refreshCount == 256)
            {
                refreshCount = 0;
                releaseFactor[j] = std::exp (-growth[j] * stretchLog * activity[j]);
            }
        }

        const auto peak = peakDb[k];
        for (std::size_t j = 0; j < lanes; ++j)
        {
            const auto o = overshoot[j];
            const auto r = reduction[j];
            const auto next = o > r ? r + (o - r) * attack[j] : r + (o - r) * releaseStep[j] * releaseFactor[j];
            reduction[j] = keep[j] > 0.0 ? r : next;
            const auto peakReduction = std::max (0.0, peak - (threshold[j] + 16.0));
            gainDb[k][j] = makeup[j] - std::max (peakReduction, next * slope[j]);
            exponential[k][j] = gainDb[k][j] * 0.11512925464970228;
        }
    }
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t j = 0; j < lanes; j += width)
            expLanes (exponential[k] + j, exponential[k] + j);

    // The linear gain where the gain changed, the rails and the flux.
    const auto fluxGain = m[Engine::fluxGainAt], fluxInverse = m[Engine::fluxInverseAt], leak = m[Engine::fluxLeakAt];
    alignas (32) double railed[Engine::maxQueued][lanes], fluxes[Engine::maxQueued][lanes];
    for (std::size_t k = 0; k < n; ++k)
    {
        const auto* keep = samples[k].extraValid ? keepNone : keepExtra;
        const auto x = samples[k].x;
        for (std::size_t j = 0; j < lanes; ++j)
        {
            const auto changed = gainDb[k][j] != lastGainDb[j];
            const auto gain = changed ? exponential[k][j] : gainLinear[j];
            const auto lastDb = changed ? gainDb[k][j] : lastGainDb[j];

            const auto y = x * gain;
            const auto v = y * y / Engine::railSquared;
            const auto r = y / std::sqrt (std::sqrt (v * v + 1.0));
            railed[k][j] = r;
            const auto f = r * fluxGain + leak * flux[j];
            fluxes[k][j] = f;

            const auto kept = keep[j] > 0.0;
            gainLinear[j] = kept ? gainLinear[j] : gain;
            lastGainDb[j] = kept ? lastGainDb[j] : lastDb;
            flux[j] = kept ? flux[j] : f;
        }
    }
    alignas (32) double tanhs[Engine::maxQueued][lanes];
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t j = 0; j < lanes; j += width)
            storeDoubles (tanhs[k] + j, tanhWhereNeeded (loadDoubles (fluxes[k] + j)));

    // Saturation error, output and its K-weighted power.
    const auto* kw = e.kWeighting.data();
    for (std::size_t k = 0; k < n; ++k)
    {
        const auto* keep = samples[k].extraValid ? keepNone : keepExtra;
        auto* power = queue.powers[k].data();
        for (std::size_t j = 0; j < lanes; j += width)
        {
            const auto z = loadDoubles (fluxes[k] + j);
            const auto z2 = z * z;
            const auto error = select (z2 >= 0.01, loadDoubles (tanhs[k] + j) - z, seriesError (z, z2));
            const auto scaled = ((error - leak * loadDoubles (previous + j)) * fluxInverse + loadDoubles (railed[k] + j))
                                * loadDoubles (trim + j);
            const auto u = __builtin_convertvector (__builtin_convertvector (scaled, Floats), Doubles);   // as a float
            const auto kept = loadDoubles (keep + j) > 0.0;
            const auto keepOr = [kept] (double* state, Doubles value)
            { storeDoubles (state, select (kept, loadDoubles (state), value)); };

            const auto a0 = loadDoubles (s0 + j), a1 = loadDoubles (s1 + j), a2 = loadDoubles (s2 + j),
                       a3 = loadDoubles (s3 + j);
            const auto v = kw[0] * u + a0;
            const auto w = kw[5] * v + a2;
            keepOr (previous + j, error);
            keepOr (s0 + j, kw[1] * u - kw[3] * v + a1);
            keepOr (s1 + j, kw[2] * u - kw[4] * v);
            keepOr (s2 + j, kw[6] * v - kw[8] * w + a3);
            keepOr (s3 + j, kw[7] * v - kw[9] * w);
            storeDoubles (power + j, w * w);
        }
    }
}

#include "FilterLoops.inl"

// Rails over the sub-block, the flux recursion, the saturation error in lanes, and the output
// placed two 4x samples late into the decimator's phase inputs.
inline void outputStage (CompressorEngine& e, const float* channel, const double* gains, int count,
                         const CompressorEngine::SampleSnapshot* snapshots, CompressorEngine::ChannelFilterState& state,
                         float* evenOut, float* oddOut) noexcept
{
    auto* rails = e.railWork.data();
    auto* flux = e.fluxWork.data();

    for (auto j = 0; j < count; ++j)
    {
        const auto y = static_cast<double> (channel[j]) * gains[j];
        const auto v = y * y / CompressorEngine::railSquared;
        rails[j] = y / std::sqrt (std::sqrt (v * v + 1.0));
    }

    const auto fluxGain = e.fluxGain, leak = e.fluxLeak, inverse = e.fluxInverse;
    auto fluxState = state.fluxState;
    for (auto j = 0; j < count; ++j)
    {
        fluxState = rails[j] * fluxGain + leak * fluxState;
        flux[j] = fluxState;
    }
    state.fluxState = fluxState;

    // errors[0] is the previous sub-block's last error.
    alignas (32) double errors[CompressorEngine::maxOversampled + 1];
    errors[0] = state.previousSaturation;
    std::copy (flux, flux + count, errors + 1);
    saturationErrors (errors + 1, count);
    state.previousSaturation = errors[count];

    alignas (32) float placed[CompressorEngine::maxOversampled + 2];
    placed[0] = state.carriedOutput[0];
    placed[1] = state.carriedOutput[1];
    for (auto k = 0; k < count / 4; ++k)
    {
        const auto trim = snapshots[k].outputTrim;
        for (auto i = 4 * k; i < 4 * k + 4; ++i)
            placed[i + 2] = static_cast<float> (((errors[i + 1] - leak * errors[i]) * inverse + rails[i]) * trim);
    }
    for (auto j = count / 4 * 4; j < count; ++j)
        placed[j + 2] = static_cast<float> (((errors[j + 1] - leak * errors[j]) * inverse + rails[j])
                                            * snapshots[j / 4].outputTrim);

    for (auto p = 0; p < count; p += 2)   // count is 4n: whole pairs
    {
        evenOut[p / 2] = placed[p];
        oddOut[p / 2] = placed[p + 1];
    }
    state.carriedOutput[0] = placed[count];
    state.carriedOutput[1] = placed[count + 1];
}

inline void powersDb (double* values, int count) noexcept
{
    forLaneGroups (values, values, count, [] (Doubles v) { return 10.0 * log10 (v); });
}

// The points' makeup for a new part level: the settings and every row's correction at each
// point's column are in lanes, so the table lookup is two lanes and a blend.
inline void refreshMakeup (CompressorEngine& e, float level, std::int32_t row, float rowFraction, int count) noexcept
{
    const auto& model = e.modelLanes;
    const auto* lower = model.columnCorrection[static_cast<std::size_t> (row)].data();
    const auto* upper = model.columnCorrection[static_cast<std::size_t> (row) + 1].data();
    const auto* threshold = model.refreshThresholdDb.data();
    const auto* slope = model.refreshSlope.data();
    const auto* drive = model.refreshDriveDb.data();
    alignas (32) float totals[lanes];
    for (auto j = 0; j < lanes; ++j)
        totals[j] = std::max (0.0f, level - threshold[j]) * slope[j] + ((upper[j] - lower[j]) * rowFraction + lower[j])
                    + drive[j];

    alignas (32) double exponents[lanes] {};
    for (auto j = 0; j < count; ++j)
    {
        auto& point = e.simPoints.data()[j];
        const auto total = static_cast<double> (totals[j]);
        point.makeupShiftDb += total - point.totalMakeupDb;
        point.totalMakeupDb = total;
        exponents[j] = point.makeupShiftDb * -0.23025850929940456;
    }
    for (auto j = 0; j < count; j += width)
    {
        const auto powers = exp (gatherLanes (exponents + j, std::min (width, count - j), 0.0));
        for (auto i = 0; i < std::min (width, count - j); ++i)
        {
            e.simPoints.data()[j + i].makeupShiftPower = powers[i];
            e.modelLanes.totalMakeupDb[static_cast<std::size_t> (j + i)] = e.simPoints.data()[j + i].totalMakeupDb;
        }
    }
}

inline const CompressorEngine::Kernels& kernels() noexcept
{
    static constexpr CompressorEngine::Kernels table { VORL_KERNEL_NAME, CompressorEngine::maxQueued, modelQueue, levelsDb, linearGains,
                                                       saturationErrors, powersDb, refreshMakeup, outputStage,
                                                       interpolate2x, decimate2x };
    return table;
}
} // namespace VORL_KERNEL_NAMESPACE
