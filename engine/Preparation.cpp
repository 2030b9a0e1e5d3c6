#include "CompressorEngine.h"

#include <algorithm>
#include <cmath>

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
    return std::tan (std::min (argument, 0.45 * pi));
}
} // namespace

void CompressorEngine::prepare (double rate) noexcept
{
    const auto fs = (rate > 0.0 && std::isfinite (rate)) ? rate : 44100.0;
    const auto v = 1.0 / fs;
    sampleRate = fs;
    oversampledRate = 4.0 * fs;
    oversampledPeriod = 1.0 / (4.0 * fs);
    const auto t4 = oversampledPeriod;

    designHalfBand (stageATaps, stageADesign.data());
    designHalfBand (stageBTaps, stageBDesign.data());
    for (std::size_t i = 0; i < stageACoefficients.size(); ++i)
        stageACoefficients[i] = stageADesign[2 * i];
    for (std::size_t i = 0; i < stageBCoefficients.size(); ++i)
        stageBCoefficients[i] = stageBDesign[2 * i];

    knobGlideCoef = static_cast<float> (oneMinusExp (1.0 / (0.02 * fs)));
    partLevel.prepare (fs);

    releaseStretchLog = std::log (330.0);
    oversampledRates = RateConstants::forPeriod (t4);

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
    slowerCoef = oneMinusExp (v / 2.5);
    gateThreshold = 1e-6;

    modelRates = RateConstants::forPeriod (v);

    for (std::size_t i = 0; i < tablePointCount; ++i)
    {
        mapSimPoint (simPoints[i], simKnobValues[i]);
        simPoints[i].distinctDetector =
            i == 0 || simPoints[i].detectorTimeScale != simPoints[i - 1].detectorTimeScale;
        syncModelSettings (static_cast<int> (i));
    }

    quarterSecond = std::max (1, nearest (0.25 * fs));
    halfSecond = std::max (1, nearest (0.5 * fs));
    oneAndHalfSeconds = std::max (1, nearest (1.5 * fs));
    correctionWeightStep = 1.0 / (2.0 * fs);
    correctionWeightDecay = oneMinusExp (v / 0.05);
    integrationSettleLength = std::max (1, nearest (1.5 * fs));

    reset();
}

void CompressorEngine::reset() noexcept
{
    channelState = {};

    meanSquare = 0.0;
    slowAverage = 0.0;
    reductionState = 0.0;
    activity = 0.0;
    peakEnvelopeDb = -200.0;
    peakQuietBelow = 0.0;
    knobValue = knobTarget;
    gainReduction = 0.0;
    blockPeakReduction = 0.0f;

    mapKnob (nullptr);

    bypassRing.reset();

    inputWeightingState = {};

    modelLanes.resetState();

    modelPeakDb = -200.0;
    modelPeakQuietBelow = 0.0;
    extraKnob = -1.0f;
    extraSettleCount = 0;
    correctionWeight = 0.0;
    gateLevel = 0.0;

    reentryHoldLeft = reentryHoldLength = nearest (0.5 * sampleRate);
    silentRun = 0;
    levelHoldQueue.count = 0;

    levelHoldHistory.fill (levelHoldDb != 0.0 ? levelHoldDb : 0.0);
}

void CompressorEngine::syncModelSettings (int point) noexcept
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
    for (std::size_t row = 0; row < lanes.columnCorrection.size(); ++row)
        lanes.columnCorrection[row][j] = correctionOnRow (static_cast<std::int32_t> (row), p.column, p.columnFraction);
}
