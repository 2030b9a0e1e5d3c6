#include "LevelHold.h"

#include "GainChain.h"
#include "KnobMapping.h"
#include "StageSteps.h"
#include "kernels/Kernels.h"

#include <algorithm>
#include <cmath>

namespace vorl::engine
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Sample counts from durations round halves away from zero.
std::int32_t nearest (double x) noexcept
{
    return static_cast<std::int32_t> (std::lround (x));
}

// 1 - exp (-x), exact for tiny x.
double oneMinusExp (double x) noexcept
{
    return -std::expm1 (-x);
}

// Below about 3.4 kHz the shelf's tan argument would pass pi/2 and the biquad turn unstable.
double cappedTan (double argument) noexcept
{
    // The cap takes over below roughly 3.7 kHz for the shelf, where 5284 / fs exceeds 0.45 pi.
    return std::tan (std::min (argument, 0.45 * pi));
}
} // namespace

void LevelHold::prepare (double rate, float levelDb) noexcept
{
    const auto fs = rate;
    const auto v = 1.0 / fs;
    sampleRate = fs;
    partLevelDb = levelDb;

    {
        // BS.1770 K-weighting by the bilinear transform: shelving stage, then high-pass.
        const auto k = cappedTan (5284.078578647628 / fs);
        const auto vh = std::pow (10.0, 0.19999219269866736);
        const auto vb = std::pow (vh, 0.4996667741545416);
        const auto q = 0.7071752369554196;
        const auto a0 = 1.0 + k / q + k * k;
        kWeighting[0] = (vh + vb * k / q + k * k) / a0;
        kWeighting[1] = 2.0 * (k * k - vh) / a0;
        kWeighting[2] = (vh - vb * k / q + k * k) / a0;
        kWeighting[3] = 2.0 * (k * k - 1.0) / a0;
        kWeighting[4] = (1.0 - k / q + k * k) / a0;
    }
    {
        const auto k = cappedTan (119.8061151453059 / fs);
        const auto q = 0.5003270373238773;
        const auto a0 = 1.0 + k / q + k * k;
        kWeighting[5] = 1.0;
        kWeighting[6] = -2.0;
        kWeighting[7] = 1.0;
        kWeighting[8] = 2.0 * (k * k - 1.0) / a0;
        kWeighting[9] = (1.0 - k / q + k * k) / a0;
    }

    gateCoef = oneMinusExp (v / 0.05);
    slowCoef = oneMinusExp (v / 8.0);
    // 2.5 s is 0.3125 of the 8 s above, the same ratio measureQueue uses while its integration
    // time is still growing, so the second stage keeps its proportion when the fixed coefficients
    // take over.
    slowerCoef = oneMinusExp (v / 2.5);
    gateThreshold = 1e-6;

    modelRates = RateConstants::forPeriod (v);

    for (std::size_t i = 0; i < tablePointCount; ++i)
    {
        KnobMapping::mapSimPoint (simPoints[i], simKnobValues[i], levelDb, fs);
        // Points up to knob 60 share a time scale of 1, so of those only point 0 is marked
        // distinct; from 65 on each differs from its predecessor. The previous point has already
        // been mapped in this pass, which the comparison depends on.
        simPoints[i].distinctDetector =
            i == 0 || simPoints[i].detectorTimeScale != simPoints[i - 1].detectorTimeScale;
        // Has to follow the flag above, since the flag is copied into the lanes too.
        syncModelSettings (static_cast<int> (i));
    }

    // At least 1, because begin waits for a count to equal this value after an increment and would
    // miss a zero. At 48 kHz it is 12000 samples.
    quarterSecond = std::max (1, nearest (0.25 * fs));
    halfSecond = std::max (1, nearest (0.5 * fs));
    oneAndHalfSeconds = std::max (1, nearest (1.5 * fs));
    // One step per sample takes the correction from nothing to full weight in two seconds.
    correctionWeightStep = 1.0 / (2.0 * fs);
    correctionWeightDecay = oneMinusExp (v / 0.05);
    integrationSettleLength = std::max (1, nearest (1.5 * fs));

    reset();
}

void LevelHold::reset() noexcept
{
    inputWeightingState = {};

    modelLanes.resetState();

    modelPeak = {};
    extraKnob = -1.0f;
    extraSettleCount = 0;
    correctionWeight = 0.0;
    gateLevel = 0.0;

    reentryHoldLeft = reentryHoldLength = nearest (0.5 * sampleRate);
    silentRun = 0;
    levelHoldQueue.count = 0;

    levelHoldHistory.fill (levelHoldDb);
}

void LevelHold::refreshMakeup (float levelDb, std::int32_t row, float rowFraction) noexcept
{
    partLevelDb = levelDb;
    kernels->refreshMakeup (modelWork(), levelDb, row, rowFraction, extraKnob >= 0.0f ? simPointCount : tablePointCount);
}

void LevelHold::syncModelSettings (int point) noexcept
{
    const auto& p = simPoints.data()[point];
    auto& lanes = modelLanes;
    const auto j = static_cast<std::size_t> (point);
    lanes.thresholdDb[j] = p.thresholdDb;
    lanes.slope[j] = p.slope;
    lanes.totalMakeupDb[j] = p.totalMakeupDb;
    lanes.outputTrim[j] = p.outputTrim;
    lanes.detectorTimeScale[j] = p.detectorTimeScale;
    lanes.attackCoefficient[j] = p.attackCoefficient;
    lanes.releaseStep[j] = p.releaseStep;
    lanes.releaseGrowth[j] = p.releaseGrowth;
    lanes.distinctDetector[j] = p.distinctDetector;
    lanes.refreshSlope[j] = p.refreshSlope;
    lanes.refreshThresholdDb[j] = p.refreshThresholdDb;
    lanes.refreshDriveDb[j] = p.refreshDriveDb;
    // Every row is worked out at the point's fixed column, so a new part level only has to choose
    // and blend rows, without another column lookup.
    for (std::size_t row = 0; row < lanes.columnCorrection.size(); ++row)
        lanes.columnCorrection[row][j] =
            KnobMapping::correctionOnRow (static_cast<std::int32_t> (row), p.column, p.columnFraction);
}

double LevelHold::kWeightedPower (std::array<double, 4>& state, double x) const noexcept
{
    return steps::kWeightedPower (static_cast<double> (static_cast<float> (x)), state, state, kWeighting.data());
}

void LevelHold::buildExtraPoint (int lowerIndex, float knob) noexcept
{
    const auto& lower = simPoints.data()[lowerIndex];
    auto& extra = simPoints.data()[extraPoint];
    extra = lower;

    // The detector state lives in the first point of the group that shares it.
    auto first = lowerIndex;
    // For a knob of 35 the lower point is 3 and the walk ends at point 0, as points 0 to 6 have
    // equal time scales.
    while (first > 0 && simPoints.data()[first - 1].detectorTimeScale == lower.detectorTimeScale)
        --first;
    auto& lanes = modelLanes;
    const auto from = static_cast<std::size_t> (lowerIndex), to = static_cast<std::size_t> (extraPoint);
    for (auto* lane : { &lanes.slowAverage, &lanes.reductionState, &lanes.activity, &lanes.fluxState,
                        &lanes.previousSaturation, &lanes.releaseFactor, &lanes.gainLinear, &lanes.weightingState[0],
                        &lanes.weightingState[1], &lanes.weightingState[2], &lanes.weightingState[3] })
        (*lane)[to] = (*lane)[from];
    lanes.meanSquare[to] = lanes.meanSquare[static_cast<std::size_t> (first)];
    // Replaces the value the loop above copied from the lower point, whose own detector lanes need
    // not be current when it shares a detector.
    lanes.slowAverage[to] = lanes.slowAverage[static_cast<std::size_t> (first)];

    KnobMapping::mapSimPoint (extra, knob, partLevelDb, sampleRate);
    // At knob 35 both scales are 1 and the detector is shared; at 62 the scale is already shorter
    // than that of point 6, so the flag is true.
    extra.distinctDetector = extra.detectorTimeScale != lower.detectorTimeScale;
    // The point has just been mapped at the current part level, so no change of makeup has built
    // up yet: 0 dB, or a power factor of 1.
    lanes.makeupShiftDb[to] = 0.0;
    lanes.makeupShiftPower[to] = 1.0;
    lanes.lastGainDb[to] = 1e300;          // forces the gain to be recomputed
    lanes.releaseRefreshCount[to] = 255;   // and the release factor to be exact on the next sample
    // Copies the finished settings into the lanes, so it has to stay after the mapping and the
    // flag.
    syncModelSettings (extraPoint);

    extraIntegrationTime = 0.4;
    // From here begin finds the knob equal to extraKnob, which stops the settling count and makes
    // its samples valid for the correction.
    extraKnob = knob;
    extraSettleCount = 0;
    extraWarmupCount = 0;
    extraPowerStates = {};
}

void LevelHold::begin (double x, float knobValue, float knobTarget, bool newPart, double* gainOut,
                       GainChain& chain) noexcept
{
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

    // The knob between its two neighbouring table points.
    const auto knob = std::clamp (knobValue, 0.0f, 100.0f);
    auto& place = levelHoldKnobPlace;
    if (knob != place.knob)
    {
        const auto* knobs = simKnobValues.data();
        auto i = 0;
        while (i < tablePointCount - 2 && knob > knobs[i + 1])
            ++i;
        place = { knob, i, (knob - knobs[i]) / (knobs[i + 1] - knobs[i]) };
    }
    const auto lowerIndex = place.lowerIndex;
    const auto fraction = place.fraction;
    const auto onPoint = fraction <= 0.0f || fraction >= 1.0f;
    const auto knobUnsettled = knobValue != knobTarget || knob != extraKnob;

    if (knobValue == knobTarget && knob != extraKnob && ! onPoint)
    {
        if (++extraSettleCount == quarterSecond)
        {
            // The new point starts from the models as they stand before this sample.
            flush (chain);
            buildExtraPoint (lowerIndex, knob);
        }
    }
    else
    {
        extraSettleCount = 0;
    }

    auto& queue = levelHoldQueue;
    const auto k = static_cast<std::size_t> (queue.count);
    auto& sample = queue.samples[k];
    sample.x = x;
    sample.power = p;
    sample.fraction = static_cast<double> (fraction);
    sample.lowerIndex = lowerIndex;
    sample.gainOut = gainOut;
    sample.active = active;
    sample.newPart = newPart;
    sample.knobUnsettled = knobUnsettled;
    sample.extraValid = extraKnob >= 0.0f && knob == extraKnob;

    // What the models and the measurement read of the points' makeup, as it is now.
    const auto& lanes = modelLanes;
    queue.totalMakeupDb[k] = lanes.totalMakeupDb;
    queue.makeupShiftPower[k] = lanes.makeupShiftPower;
    const auto lower = static_cast<std::size_t> (lowerIndex);
    sample.makeupShiftDb = { lanes.makeupShiftDb[lower], lanes.makeupShiftDb[lower + 1],
                             lanes.makeupShiftDb[static_cast<std::size_t> (extraPoint)] };

    if (++queue.count >= std::min (maxQueued, kernels->levelHoldBatch))
        flush (chain);
}

void LevelHold::flush (GainChain& chain) noexcept
{
    if (levelHoldQueue.count == 0)
        return;
    kernels->modelQueue (modelWork(), chain);
    measureQueue();
    levelHoldQueue.count = 0;
}

// The measurement of each queued sample in order. Its logarithms and exponentials run over
// the whole queue at once: first every sample's state steps, then the table points' powers
// (in a kernel, points side by side) and the ratios they give, then the conversions, then, in
// order again, the corrections and the history.
void LevelHold::measureQueue() noexcept
{
    const auto dt = 1.0 / sampleRate;
    const auto& queue = levelHoldQueue;
    const auto n = queue.count;
    if (n <= 0)
        return;
    auto* states = extraPowerStates.data();   // first and second stage: lower, upper, extra

    // Per sample: the smoothing coefficients and the input loudness it leaves; the two
    // neighbours' power ratios, then the three extra-point powers. Every array here is written
    // for the queued samples before it is read, so none is cleared first: clearing them all
    // took a quarter of the measurement's time.
    std::array<double, maxQueued> c1s, c2s, loudness;
    std::array<double, 2 * maxQueued> ratioDb;
    std::array<double, 3 * maxQueued> extraDb;
    std::array<double, maxQueued> weights;
    std::array<bool, maxQueued> lowerValid, upperValid, correct;
    auto anyCorrect = false;

    for (auto k = 0; k < n; ++k)
    {
        const auto& sample = queue.samples.data()[k];
        const auto* out = queue.powers.data()[k].data();
        const auto* shiftPower = queue.makeupShiftPower.data()[k].data();
        const auto active = sample.active;
        const auto lowerIndex = sample.lowerIndex;

        // A new part is measured afresh, as at first playing.
        if (sample.newPart)
        {
            integrationTime = 0.4;
            integrationSettleCount = 0;
        }

        auto c1 = slowCoef, c2 = slowerCoef;
        if (integrationTime < 8.0)
        {
            c1 = dt / integrationTime;
            c2 = dt / (0.3125 * integrationTime);
        }
        const auto i = static_cast<std::size_t> (k);
        c1s[i] = c1;
        c2s[i] = c2;

        if (sample.knobUnsettled)
        {
            correctionWeight -= correctionWeight * correctionWeightDecay;
            if (correctionWeight < 1e-6)
                correctionWeight = 0.0;
        }

        if (sample.extraValid && active)
        {
            const auto fullCount = halfSecond + oneAndHalfSeconds;
            if (extraWarmupCount <= fullCount)
                ++extraWarmupCount;
            if (extraWarmupCount > halfSecond)
            {
                const auto c3 = dt / extraIntegrationTime;
                const auto c4 = std::min (1.0, 3.2 * c3);
                const double values[] = { out[lowerIndex] * shiftPower[lowerIndex],
                                          out[lowerIndex + 1] * shiftPower[lowerIndex + 1],
                                          out[extraPoint] * shiftPower[extraPoint] };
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

        if (active)
        {
            inputLoudness[0] += (sample.power - inputLoudness[0]) * c1;
            inputLoudness[1] += (inputLoudness[0] - inputLoudness[1]) * c2;
            if (integrationSettleCount < integrationSettleLength)
                ++integrationSettleCount;
            else if (integrationTime < 8.0)
                integrationTime = std::min (8.0, integrationTime + 0.5 * dt);
        }

        loudness[i] = inputLoudness[1];
        correct[i] = sample.extraValid && correctionWeight > 0.0 && states[1] > 1e-30 && states[3] > 1e-30
                     && states[5] > 1e-30;
        anyCorrect = anyCorrect || correct[i];
        for (std::size_t s = 0; s < 3; ++s)
            extraDb[3 * i + s] = correct[i] ? states[2 * s + 1] : 1.0;
        weights[i] = correctionWeight;
    }

    // The table points' powers step with each active sample; the neighbours' readings after it.
    std::array<double, maxQueued> lowerPower, upperPower;
    kernels->smoothPointPowers (modelWork(), c1s.data(), c2s.data(), lowerPower.data(), upperPower.data());
    for (std::size_t i = 0; i < static_cast<std::size_t> (n); ++i)
    {
        lowerValid[i] = loudness[i] > 1e-30 && lowerPower[i] > 1e-30;
        upperValid[i] = loudness[i] > 1e-30 && upperPower[i] > 1e-30;
        ratioDb[2 * i] = lowerValid[i] ? loudness[i] / lowerPower[i] : 1.0;
        ratioDb[2 * i + 1] = upperValid[i] ? loudness[i] / upperPower[i] : 1.0;
    }

    kernels->powersDb (ratioDb.data(), 2 * n);
    if (anyCorrect)
        kernels->powersDb (extraDb.data(), 3 * n);

    std::array<double, maxQueued> heldDb;
    for (auto k = 0; k < n; ++k)
    {
        const auto& sample = queue.samples.data()[k];
        const auto i = static_cast<std::size_t> (k);
        const auto f = sample.fraction;
        const auto lowerShiftDb = sample.makeupShiftDb[0], upperShiftDb = sample.makeupShiftDb[1];

        if (correct[i])
            correctionDb = (1.0 - f) * (extraDb[3 * i] + lowerShiftDb) + f * (extraDb[3 * i + 1] + upperShiftDb)
                           - extraDb[3 * i + 2] - sample.makeupShiftDb[2];
        correctionAppliedDb = weights[i] * correctionDb;

        const auto lowerDb = lowerValid[i] ? ratioDb[2 * i] - lowerShiftDb : 0.0;
        const auto upperDb = upperValid[i] ? ratioDb[2 * i + 1] - upperShiftDb : 0.0;

        levelHoldHistory.data()[levelHoldIndex] = lowerDb + (upperDb - lowerDb) * f + correctionAppliedDb;
        if (++levelHoldIndex == levelHoldLength)
            levelHoldIndex = 0;

        // The chain applies the entry written 46 samples ago.
        heldDb[i] = std::clamp (levelHoldHistory.data()[levelHoldIndex], -12.0, 12.0);
    }

    // Gains only for the samples with a snapshot, and only where the reading changed.
    std::array<double, maxQueued> gains;
    std::copy_n (heldDb.data(), n, gains.data());
    kernels->linearGains (gains.data(), n);
    for (auto k = 0; k < n; ++k)
    {
        const auto& sample = queue.samples.data()[k];
        const auto i = static_cast<std::size_t> (k);
        if (sample.gainOut == nullptr)
            continue;
        if (heldDb[i] != levelHoldDb)
        {
            levelHoldDb = heldDb[i];
            levelHoldGain = gains[i];
        }
        *sample.gainOut = levelHoldGain;
    }
}
} // namespace vorl::engine
