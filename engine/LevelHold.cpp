#include "CompressorEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int extraPoint = CompressorEngine::simPointCount - 1;
} // namespace

double CompressorEngine::kWeightedPower (std::array<double, 4>& state, double x) const noexcept
{
    const auto* k = kWeighting.data();
    auto* s = state.data();
    const auto u = static_cast<double> (static_cast<float> (x));
    const auto v = k[0] * u + s[0];
    s[0] = k[1] * u - k[3] * v + s[1];
    s[1] = k[2] * u - k[4] * v;
    const auto w = k[5] * v + s[2];
    s[2] = k[6] * v - k[8] * w + s[3];
    s[3] = k[7] * v - k[9] * w;
    return w * w;
}

void CompressorEngine::buildExtraPoint (int lowerIndex, float knob) noexcept
{
    const auto& lower = simPoints.data()[lowerIndex];
    auto& extra = simPoints.data()[extraPoint];
    extra = lower;

    // The detector state lives in the first point of the group that shares it.
    auto first = lowerIndex;
    while (first > 0 && simPoints.data()[first - 1].detectorTimeScale == lower.detectorTimeScale)
        --first;
    auto& lanes = modelLanes;
    const auto from = static_cast<std::size_t> (lowerIndex), to = static_cast<std::size_t> (extraPoint);
    for (auto* lane : { &lanes.slowAverage, &lanes.reductionState, &lanes.activity, &lanes.fluxState,
                        &lanes.previousSaturation, &lanes.releaseFactor, &lanes.gainLinear, &lanes.weightingState[0],
                        &lanes.weightingState[1], &lanes.weightingState[2], &lanes.weightingState[3] })
        (*lane)[to] = (*lane)[from];
    lanes.meanSquare[to] = lanes.meanSquare[static_cast<std::size_t> (first)];
    lanes.slowAverage[to] = lanes.slowAverage[static_cast<std::size_t> (first)];

    mapSimPoint (extra, knob);
    extra.distinctDetector = extra.detectorTimeScale != lower.detectorTimeScale;
    extra.makeupShiftDb = 0.0;
    extra.makeupShiftPower = 1.0;
    lanes.lastGainDb[to] = 1e300;          // forces the gain to be recomputed
    lanes.releaseRefreshCount[to] = 255;   // and the release factor to be exact on the next sample
    syncModelSettings (extraPoint);

    extraIntegrationTime = 0.4;
    extraKnob = knob;
    extraSettleCount = 0;
    extraWarmupCount = 0;
    extraPowerStates = {};
}

void CompressorEngine::levelHoldStep (double x) noexcept
{
    const auto dt = 1.0 / sampleRate;

    const auto p = kWeightedPower (inputWeightingState, x);
    gateLevel += (p - gateLevel) * gateCoef;
    auto active = gateLevel > gateThreshold;

    // After half a second of silence the first half second of playing is kept out.
    if (! active)
    {
        if (silentRun < reentryHoldLength && ++silentRun == reentryHoldLength)
            reentryHoldLeft = reentryHoldLength;
    }
    else
    {
        silentRun = 0;
        if (reentryHoldLeft > 0)
        {
            --reentryHoldLeft;
            active = false;
        }
    }

    auto c1 = slowCoef, c2 = slowerCoef;
    if (integrationTime < 8.0)
    {
        c1 = dt / integrationTime;
        c2 = dt / (0.3125 * integrationTime);
    }

    // The knob between its two neighbouring table points.
    const auto knob = std::clamp (knobValue, 0.0f, 100.0f);
    const auto* knobs = simKnobValues.data();
    auto lowerIndex = 0;
    while (lowerIndex < tablePointCount - 2 && knob > knobs[lowerIndex + 1])
        ++lowerIndex;
    const auto fraction = (knob - knobs[lowerIndex]) / (knobs[lowerIndex + 1] - knobs[lowerIndex]);
    const auto f = static_cast<double> (fraction);
    const auto onPoint = fraction <= 0.0f || fraction >= 1.0f;

    if (knobValue != knobTarget || knob != extraKnob)
    {
        correctionWeight -= correctionWeight * correctionWeightDecay;
        if (correctionWeight < 1e-6)
            correctionWeight = 0.0;
    }

    if (knobValue == knobTarget && knob != extraKnob && ! onPoint)
    {
        if (++extraSettleCount == quarterSecond)
            buildExtraPoint (lowerIndex, knob);
    }
    else
    {
        extraSettleCount = 0;
    }

    const auto extraValid = extraKnob >= 0.0f && knob == extraKnob;
    std::array<double, simPointCount> powers {};
    auto* out = powers.data();
    modelKnobPoints (x, tablePointCount + (extraValid ? 1 : 0), lowerIndex, out);

    if (active)
    {
        for (auto r = 0; r < tablePointCount; ++r)
        {
            auto& point = simPoints.data()[r];
            point.outputPower += (out[r] * point.makeupShiftPower - point.outputPower) * c1;
            point.outputPowerSlow += (point.outputPower - point.outputPowerSlow) * c2;
        }
    }

    const auto& lower = simPoints.data()[lowerIndex];
    const auto& upper = simPoints.data()[lowerIndex + 1];

    if (extraValid)
    {
        const auto& extra = simPoints.data()[extraPoint];
        auto* states = extraPowerStates.data();   // first and second stage: lower, upper, extra

        if (active)
        {
            const auto fullCount = halfSecond + oneAndHalfSeconds;
            if (extraWarmupCount <= fullCount)
                ++extraWarmupCount;
            if (extraWarmupCount > halfSecond)
            {
                const auto c3 = dt / extraIntegrationTime;
                const auto c4 = std::min (1.0, 3.2 * c3);
                const double values[] = { out[lowerIndex] * lower.makeupShiftPower,
                                          out[lowerIndex + 1] * upper.makeupShiftPower,
                                          out[extraPoint] * extra.makeupShiftPower };
                for (auto s = 0; s < 3; ++s)
                {
                    states[2 * s] += (values[s] - states[2 * s]) * c3;
                    states[2 * s + 1] += (states[2 * s] - states[2 * s + 1]) * c4;
                }
                extraIntegrationTime = std::min (8.0, extraIntegrationTime + 0.5 * dt);
                if (extraWarmupCount > fullCount)
                    correctionWeight = std::min (1.0, correctionWeight + correctionWeightStep);
            }
        }
    }

    if (active)
    {
        inputLoudness[0] += (p - inputLoudness[0]) * c1;
        inputLoudness[1] += (inputLoudness[0] - inputLoudness[1]) * c2;
        if (integrationSettleCount < integrationSettleLength)
            ++integrationSettleCount;
        else if (integrationTime < 8.0)
            integrationTime = std::min (8.0, integrationTime + 0.5 * dt);
    }

    // Every logarithm of the step in one call: the two neighbours' gains, then the three
    // extra-point powers when the correction is recomputed.
    const auto* states = extraPowerStates.data();
    const auto lowerValid = inputLoudness[1] > 1e-30 && lower.outputPowerSlow > 1e-30;
    const auto upperValid = inputLoudness[1] > 1e-30 && upper.outputPowerSlow > 1e-30;
    const auto correct = extraValid && correctionWeight > 0.0 && states[1] > 1e-30 && states[3] > 1e-30
                         && states[5] > 1e-30;
    double logs[] = { lowerValid ? inputLoudness[1] / lower.outputPowerSlow : 1.0,
                      upperValid ? inputLoudness[1] / upper.outputPowerSlow : 1.0, states[1], states[3], states[5] };
    kernels->powersDb (logs, correct ? 5 : 2);

    if (correct)
    {
        const auto& extra = simPoints.data()[extraPoint];
        correctionDb = (1.0 - f) * (logs[2] + lower.makeupShiftDb) + f * (logs[3] + upper.makeupShiftDb) - logs[4]
                       - extra.makeupShiftDb;
    }
    correctionAppliedDb = correctionWeight * correctionDb;

    const auto lowerDb = lowerValid ? logs[0] - lower.makeupShiftDb : 0.0;
    const auto upperDb = upperValid ? logs[1] - upper.makeupShiftDb : 0.0;

    levelHoldHistory.data()[levelHoldIndex] = lowerDb + (upperDb - lowerDb) * f + correctionAppliedDb;
    levelHoldIndex = (levelHoldIndex + 1) % levelHoldLength;
}
