#pragma once

#include "Decibels.h"

#include <cmath>

namespace vorl::engine
{
// The time constants of the detector, the gain computer's activity and peak envelope, and the
// output stage's flux, as per-sample steps for one sample period: the 4x stages take them at
// T4, the level hold's models at the base period. The release's stretch is the same at both.
struct RateConstants
{
    double activityRise = 0.0;     // 1 - exp (-T / 1 s)
    double activityFall = 0.0;     // 1 - exp (-T / 3.3 s)
    double averageStep = 0.0;      // T / 110 ms
    double averageScale = 1.0;     // 1 / (averageStep + 1)
    double peakRiseDb = 0.0;       // 2 000 000 dB/s
    double peakFallDb = 0.0;       // 110 dB/s
    double peakFallFactor = 1.0;   // 10^(-peakFallDb/20)
    double peakFallFactorSafe = 1.0;
    double fluxGain = 0.0;         // 24 pi T
    double fluxInverse = 1.0;
    double fluxLeak = 1.0;         // exp (-4 pi T)
    double releaseStretchLog = 0.0;   // ln 330: the release stretches up to 330-fold with the activity

    static RateConstants forPeriod (double period) noexcept
    {
        RateConstants c;
        c.activityRise = -std::expm1 (-(period / 1.0));
        c.activityFall = -std::expm1 (-(period / 3.3));
        c.averageStep = period / 0.11;
        c.averageScale = 1.0 / (c.averageStep + 1.0);
        c.peakRiseDb = 2000000.0 * period;
        c.peakFallDb = 110.0 * period;
        c.peakFallFactor = std::exp (-c.peakFallDb * decibels::gainPerDb);
        c.peakFallFactorSafe = c.peakFallFactor * 0.999999999999;
        c.fluxGain = 75.39822368615503 * period;
        c.fluxInverse = 1.0 / c.fluxGain;
        c.fluxLeak = std::exp (-12.566370614359172 * period);
        c.releaseStretchLog = std::log (330.0);
        return c;
    }
};
} // namespace vorl::engine
