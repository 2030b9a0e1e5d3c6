#include "CompressorEngine.h"

#include <algorithm>
#include <cmath>

// Adaptive mean square: short averaging while the level rises above its 110 ms average,
// long while it holds or falls.
void CompressorEngine::detect (const double* mono, int count, double* out, int first) noexcept
{
    const auto t4 = oversampledPeriod;
    for (auto j = 0; j < count; ++j)
    {
        const auto& snapshot = snapshots.data()[(first + j) / 4];
        const auto x = mono[j];
        const auto ratio = meanSquare > 0.0 ? std::min (slowAverage / meanSquare, 1.0) : 0.0;
        const auto w = (1e-6 + 1e-5 * ratio) * snapshot.detectorTimeScale;
        meanSquare = (x * x * t4 + w * meanSquare) / (t4 + w);
        slowAverage = (meanSquare * averageStep + slowAverage) * averageScale;
        out[j] = meanSquare;
    }
}

// Overshoot above the threshold, smoothed by the attack and a release that stretches with
// the time spent compressing, times the slope; a peak envelope 16 dB above the threshold
// takes over when it asks for more.
void CompressorEngine::computeGain (const double* level, const double* mono, int count, double* out,
                                    int first) noexcept
{
    const auto t4 = oversampledPeriod;
    for (auto j = 0; j < count; ++j)
    {
        const auto& snapshot = snapshots.data()[(first + j) / 4];

        if ((first + j) % 4 == 0)
        {
            if (snapshot.thresholdRise > 0.0)
                reductionState = std::max (0.0, reductionState - snapshot.thresholdRise);
            const auto stretch = std::exp (snapshot.releaseGrowth * activity * releaseStretchLog);
            releaseCoefficient = -std::expm1 (-t4 / (snapshot.releaseTime * stretch));
        }

        const auto overshoot = std::max (0.0, level[j] - snapshot.thresholdDb);

        if (overshoot > 0.0)
            activity += (1.0 - activity) * activityRise;
        else
            activity += -activity * activityFall;

        if (overshoot > reductionState)
            reductionState += (overshoot - reductionState) * snapshot.attackCoefficient;
        else
            reductionState += (overshoot - reductionState) * releaseCoefficient;

        const auto staticReduction = reductionState * snapshot.slope;

        followPeak (peakEnvelopeDb, peakQuietBelow, mono[j], peakRiseDb, peakFallDb, peakFallFactor,
                    peakFallFactorSafe);
        const auto peakReduction = std::max (0.0, peakEnvelopeDb - (snapshot.thresholdDb + 16.0));

        gainReduction = std::max (peakReduction, staticReduction);
        out[j] = snapshot.makeupDb - gainReduction + snapshot.driveDb;

        if ((first + j) % 4 == 3)
            blockPeakReduction = std::max (blockPeakReduction, static_cast<float> (gainReduction));
    }
}
