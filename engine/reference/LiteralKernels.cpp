#include "LiteralKernels.h"

#include <algorithm>
#include <cmath>

// The hot stages exactly as written: one model at a time, every step in its order, the
// platform's scalar libm. The product's kernels must match these within the tests' bounds.
namespace
{

void modelKnobPoints (CompressorEngine& engine, double x, int count, int lowerIndex, double* out) noexcept
{
    const auto* m = engine.modelCoefficients.data();
    const auto dt = 1.0 / engine.sampleRate;

    // One peak envelope serves every model.
    CompressorEngine::followPeak (engine.modelPeakDb, engine.modelPeakQuietBelow, x, m[CompressorEngine::peakRiseAt],
                                  m[CompressorEngine::peakFallAt], m[CompressorEngine::peakFallFactorAt],
                                  m[CompressorEngine::peakFallFactorSafeAt]);

    std::array<double, CompressorEngine::simPointCount> level {};
    auto* levels = level.data();
    for (auto j = 0; j < count; ++j)
    {
        auto& point = engine.simPoints.data()[j];

        if (point.distinctDetector)
        {
            const auto ratio = point.meanSquare > 0.0 ? std::min (point.slowAverage / point.meanSquare, 1.0) : 0.0;
            const auto w = (1e-6 + 1e-5 * ratio) * point.detectorTimeScale;
            point.meanSquare = (x * x * dt + w * point.meanSquare) / (dt + w);
            point.slowAverage = (point.meanSquare * m[CompressorEngine::averageStepAt] + point.slowAverage) * m[CompressorEngine::averageScaleAt];
            levels[j] = 10.0 * std::log10 (std::max (1e-20, point.meanSquare));
        }
        else
        {
            levels[j] = j == CompressorEngine::simPointCount - 1 ? levels[lowerIndex] : levels[j - 1];
        }

        const auto overshoot = std::max (0.0, levels[j] - point.thresholdDb);

        const auto previousActivity = point.activity;
        if (overshoot > 0.0)
            point.activity += (1.0 - point.activity) * m[CompressorEngine::activityRiseAt];
        else
            point.activity += -point.activity * m[CompressorEngine::activityFallAt];

        if (++point.releaseRefreshCount == 256)
        {
            point.releaseRefreshCount = 0;
            point.releaseFactor = std::exp (-point.releaseGrowth * engine.releaseStretchLog * point.activity);
        }
        else
        {
            const auto d = -(point.activity - previousActivity) * point.releaseGrowth * engine.releaseStretchLog;
            point.releaseFactor *= ((d / 6.0 + 0.5) * d + 1.0) * d + 1.0;
        }

        if (overshoot > point.reductionState)
            point.reductionState += (overshoot - point.reductionState) * point.attackCoefficient;
        else
            point.reductionState += (overshoot - point.reductionState) * point.releaseStep * point.releaseFactor;

        const auto peakReduction = std::max (0.0, engine.modelPeakDb - (point.thresholdDb + 16.0));
        const auto gainDb = point.totalMakeupDb - std::max (peakReduction, point.reductionState * point.slope);
        if (gainDb != point.lastGainDb)
        {
            point.lastGainDb = gainDb;
            point.gainLinear = std::exp (gainDb * 0.11512925464970228);
        }

        const auto r = CompressorEngine::railed (x * point.gainLinear);
        point.fluxState = r * m[CompressorEngine::fluxGainAt] + m[CompressorEngine::fluxLeakAt] * point.fluxState;
        const auto e = CompressorEngine::saturationError (point.fluxState);
        const auto o = static_cast<float> (((e - m[CompressorEngine::fluxLeakAt] * point.previousSaturation) * m[CompressorEngine::fluxInverseAt] + r)
                                           * point.outputTrim);
        point.previousSaturation = e;

        out[j] = engine.kWeightedPower (point.weightingState, static_cast<double> (o));
    }
}

void levelsDb (double* values, int count) noexcept
{
    for (auto j = 0; j < count; ++j)
        values[j] = 10.0 * std::log10 (std::max (1e-20, values[j]));
}

void linearGains (double* values, int count) noexcept
{
    for (auto j = 0; j < count; ++j)
        values[j] = std::exp (values[j] * 0.11512925464970228);
}

void saturationErrors (double* values, int count) noexcept
{
    for (auto j = 0; j < count; ++j)
        values[j] = CompressorEngine::saturationError (values[j]);
}
void makeupShiftPowers (CompressorEngine& engine, int count) noexcept
{
    for (auto i = 0; i < count; ++i)
    {
        auto& point = engine.simPoints.data()[i];
        point.makeupShiftPower = std::exp (point.makeupShiftDb * -0.23025850929940456);
    }
}
} // namespace

const CompressorEngine::Kernels& literalKernels() noexcept
{
    static constexpr CompressorEngine::Kernels kernels { "literal", modelKnobPoints, levelsDb, linearGains,
                                                         saturationErrors, makeupShiftPowers };
    return kernels;
}
