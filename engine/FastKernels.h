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
inline void tanhLanes (const double* in, double* out) noexcept
{
    storeDoubles (out, tanh (loadDoubles (in)));
}

// Applies f to every lane group of values[0 .. count); a short tail goes through a padded copy.
template <typename Function>
inline void forLaneGroups (const double* in, double* out, int count, Function f) noexcept
{
    auto j = 0;
    for (; j + width <= count; j += width)
        f (in + j, out + j);
    if (j < count)
    {
        alignas (32) double tailIn[width] {}, tailOut[width] {};
        std::copy (in + j, in + count, tailIn);
        f (tailIn, tailOut);
        std::copy (tailOut, tailOut + (count - j), out + j);
    }
}

inline void levelsDb (double* values, int count) noexcept
{
    constexpr auto chunk = 64;
    alignas (32) double floored[chunk];
    for (auto start = 0; start < count; start += chunk)
    {
        const auto m = std::min (chunk, count - start);
        auto* v = values + start;
        for (auto j = 0; j < m; ++j)
            floored[j] = std::max (1e-20, v[j]);
        forLaneGroups (floored, v, m, log10Lanes);
        for (auto j = 0; j < m; ++j)
            v[j] = 10.0 * v[j];
    }
}

inline void linearGains (double* values, int count) noexcept
{
    for (auto j = 0; j < count; ++j)
        values[j] = values[j] * 0.11512925464970228;
    forLaneGroups (values, values, count, expLanes);
}

inline double seriesError (double z, double z2) noexcept
{
    const auto series = (((0.021869488536155203 - 0.008863235529902197 * z2) * z2 - 0.05396825396825397) * z2
                         + 0.13333333333333333) * z2
                        - 0.3333333333333333;
    return z2 * z * series;
}

// tanh of a lane group, skipped when every lane takes the series instead.
inline void tanhWhereNeeded (const double* z, double* out) noexcept
{
    auto needed = false;
    for (auto j = 0; j < width; ++j)
        needed = needed || z[j] * z[j] >= 0.01;
    if (needed)
        tanhLanes (z, out);
    else
        std::fill (out, out + width, 0.0);
}

inline void saturationErrors (double* values, int count) noexcept
{
    constexpr auto chunk = 64;
    alignas (32) double tanhs[chunk];
    for (auto start = 0; start < count; start += chunk)
    {
        const auto m = std::min (chunk, count - start);
        auto* z = values + start;
        forLaneGroups (z, tanhs, m, tanhWhereNeeded);
        for (auto j = 0; j < m; ++j)
        {
            const auto z2 = z[j] * z[j];
            z[j] = z2 >= 0.01 ? tanhs[j] - z[j] : seriesError (z[j], z2);
        }
    }
}

// Lanes for the 14 models, a whole number of vectors.
constexpr int lanes = CompressorEngine::ModelLanes::count;
static_assert (lanes % width == 0);

inline void modelKnobPoints (CompressorEngine& e, double x, int count, int lowerIndex, double* out) noexcept
{
    using Engine = CompressorEngine;
    const auto* m = e.modelCoefficients.data();
    const auto dt = 1.0 / e.sampleRate;
    auto& model = e.modelLanes;

    // One peak envelope serves every model.
    Engine::followPeak (e.modelPeakDb, e.modelPeakQuietBelow, x, m[Engine::peakRiseAt], m[Engine::peakFallAt],
                        m[Engine::peakFallFactorAt], m[Engine::peakFallFactorSafeAt]);

    // Detectors: only the points that run their own, packed.
    alignas (32) double meanSquare[lanes], slowAverage[lanes], timeScale[lanes], level[lanes];
    int owner[lanes];
    auto detectors = 0;
    for (auto j = 0; j < count; ++j)
        if (model.distinctDetector[static_cast<std::size_t> (j)])
        {
            const auto lane = static_cast<std::size_t> (j);
            owner[detectors] = j;
            meanSquare[detectors] = model.meanSquare[lane];
            slowAverage[detectors] = model.slowAverage[lane];
            timeScale[detectors] = model.detectorTimeScale[lane];
            ++detectors;
        }
    const auto detectorLanes = (detectors + width - 1) / width * width;
    for (auto d = detectors; d < detectorLanes; ++d)
    {
        meanSquare[d] = slowAverage[d] = 0.0;
        timeScale[d] = 1.0;
    }

    const auto averageStep = m[Engine::averageStepAt], averageScale = m[Engine::averageScaleAt];
    for (auto d = 0; d < detectorLanes; ++d)
    {
        const auto ms = meanSquare[d];
        const auto ratio = ms > 0.0 ? std::min (slowAverage[d] / ms, 1.0) : 0.0;
        const auto w = (1e-6 + 1e-5 * ratio) * timeScale[d];
        const auto next = (x * x * dt + w * ms) / (dt + w);
        meanSquare[d] = next;
        slowAverage[d] = (next * averageStep + slowAverage[d]) * averageScale;
        level[d] = std::max (1e-20, next);
    }
    for (auto d = 0; d < detectorLanes; d += width)
        log10Lanes (level + d, level + d);

    alignas (32) double levels[lanes] {};
    for (auto d = 0; d < detectors; ++d)
    {
        const auto lane = static_cast<std::size_t> (owner[d]);
        model.meanSquare[lane] = meanSquare[d];
        model.slowAverage[lane] = slowAverage[d];
        levels[owner[d]] = 10.0 * level[d];
    }
    for (auto j = 0; j < count; ++j)
        if (! model.distinctDetector[static_cast<std::size_t> (j)])
            levels[j] = j == Engine::simPointCount - 1 ? levels[lowerIndex] : levels[j - 1];

    // Every lane runs; a lane beyond `count` keeps its state, as if it had not.
    Engine::ModelLanes::Lane* const heldLanes[] = {
        &model.meanSquare, &model.slowAverage, &model.reductionState, &model.activity, &model.releaseFactor,
        &model.lastGainDb, &model.gainLinear, &model.fluxState, &model.previousSaturation, &model.weightingState[0],
        &model.weightingState[1], &model.weightingState[2], &model.weightingState[3]
    };
    constexpr auto heldCount = sizeof (heldLanes) / sizeof (heldLanes[0]);
    const auto holds = count < Engine::simPointCount;
    const auto holdLane = static_cast<std::size_t> (holds ? count : 0);
    double held[heldCount];
    for (std::size_t f = 0; f < heldCount; ++f)
        held[f] = (*heldLanes[f])[holdLane];
    const auto heldRefreshCount = model.releaseRefreshCount[holdLane];

    auto* threshold = model.thresholdDb.data();
    auto* slope = model.slope.data();
    auto* makeup = model.totalMakeupDb.data();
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

    // Overshoot, activity and the release factor's series step.
    const auto rise = m[Engine::activityRiseAt], fall = m[Engine::activityFallAt];
    const auto stretchLog = e.releaseStretchLog;
    alignas (32) double overshoot[lanes];
    for (auto j = 0; j < lanes; ++j)
    {
        const auto o = std::max (0.0, levels[j] - threshold[j]);
        overshoot[j] = o;
        const auto before = activity[j];
        const auto after = o > 0.0 ? before + (1.0 - before) * rise : before + -before * fall;
        activity[j] = after;
        const auto d = -(after - before) * growth[j] * stretchLog;
        releaseFactor[j] *= ((d / 6.0 + 0.5) * d + 1.0) * d + 1.0;
    }
    for (auto j = 0; j < count; ++j)
    {
        auto& refreshCount = model.releaseRefreshCount[static_cast<std::size_t> (j)];
        if (++refreshCount == 256)
        {
            refreshCount = 0;
            releaseFactor[j] = std::exp (-growth[j] * stretchLog * activity[j]);
        }
    }

    // Reduction and gain.
    const auto peakDb = e.modelPeakDb;
    alignas (32) double gainDb[lanes], exponent[lanes], exponential[lanes];
    for (auto j = 0; j < lanes; ++j)
    {
        const auto o = overshoot[j];
        const auto r = reduction[j];
        const auto next = o > r ? r + (o - r) * attack[j] : r + (o - r) * releaseStep[j] * releaseFactor[j];
        reduction[j] = next;
        const auto peakReduction = std::max (0.0, peakDb - (threshold[j] + 16.0));
        gainDb[j] = makeup[j] - std::max (peakReduction, next * slope[j]);
        exponent[j] = gainDb[j] * 0.11512925464970228;
    }
    for (auto j = 0; j < lanes; j += width)
        expLanes (exponent + j, exponential + j);
    for (auto j = 0; j < lanes; ++j)
    {
        const auto changed = gainDb[j] != lastGainDb[j];
        gainLinear[j] = changed ? exponential[j] : gainLinear[j];
        lastGainDb[j] = changed ? gainDb[j] : lastGainDb[j];
    }

    // Rails and flux.
    const auto fluxGain = m[Engine::fluxGainAt], fluxInverse = m[Engine::fluxInverseAt], leak = m[Engine::fluxLeakAt];
    alignas (32) double railedOut[lanes], tanhs[lanes];
    for (auto j = 0; j < lanes; ++j)
    {
        const auto y = x * gainLinear[j];
        const auto v = y * y / Engine::railSquared;
        const auto r = y / std::sqrt (std::sqrt (v * v + 1.0));
        railedOut[j] = r;
        flux[j] = r * fluxGain + leak * flux[j];
    }
    for (auto j = 0; j < lanes; j += width)
        tanhWhereNeeded (flux + j, tanhs + j);

    // Saturation error, output and its K-weighted power.
    const auto* k = e.kWeighting.data();
    alignas (32) double power[lanes];
    for (auto j = 0; j < lanes; ++j)
    {
        const auto z = flux[j];
        const auto z2 = z * z;
        const auto error = z2 >= 0.01 ? tanhs[j] - z : seriesError (z, z2);
        const auto o = static_cast<float> (((error - leak * previous[j]) * fluxInverse + railedOut[j]) * trim[j]);
        previous[j] = error;

        const auto u = static_cast<double> (o);
        const auto v = k[0] * u + s0[j];
        s0[j] = k[1] * u - k[3] * v + s1[j];
        s1[j] = k[2] * u - k[4] * v;
        const auto w = k[5] * v + s2[j];
        s2[j] = k[6] * v - k[8] * w + s3[j];
        s3[j] = k[7] * v - k[9] * w;
        power[j] = w * w;
    }
    std::copy (power, power + count, out);

    if (holds)
    {
        for (std::size_t f = 0; f < heldCount; ++f)
            (*heldLanes[f])[holdLane] = held[f];
        model.releaseRefreshCount[holdLane] = heldRefreshCount;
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
    alignas (32) double logs[2 * width];
    for (auto start = 0; start < count; start += 2 * width)
    {
        const auto m = std::min (2 * width, count - start);
        forLaneGroups (values + start, logs, m, log10Lanes);
        for (auto j = 0; j < m; ++j)
            values[start + j] = 10.0 * logs[j];
    }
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
        e.modelLanes.totalMakeupDb[static_cast<std::size_t> (j)] = total;
        exponents[j] = point.makeupShiftDb * -0.23025850929940456;
    }
    for (auto j = 0; j < count; j += width)
        expLanes (exponents + j, exponents + j);
    for (auto j = 0; j < count; ++j)
        e.simPoints.data()[j].makeupShiftPower = exponents[j];
}

inline const CompressorEngine::Kernels& kernels() noexcept
{
    static constexpr CompressorEngine::Kernels table { VORL_KERNEL_NAME, modelKnobPoints, levelsDb, linearGains,
                                                       saturationErrors, powersDb, refreshMakeup, outputStage,
                                                       interpolate2x, decimate2x };
    return table;
}
} // namespace VORL_KERNEL_NAMESPACE
