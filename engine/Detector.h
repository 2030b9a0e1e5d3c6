#pragma once

#include "RateConstants.h"

#include <algorithm>

// The detector at the 4x rate: the mean square of the channels' mean, averaged adaptively:
// short while the level rises above its 110 ms average, long while it holds or falls. The
// averaging time scales with the knob's time scale (detectorTimeScale, in microseconds).
class Detector
{
public:
    void prepare (double period, const RateConstants& rates) noexcept
    {
        t4 = period;
        averageStep = rates.averageStep;
        averageScale = rates.averageScale;
    }
    void reset() noexcept { meanSquare = slowAverage = 0.0; }

    // One 4x sample: the new mean square. The level hold's models run the same step in lanes.
    double step (double x, double timeScale) noexcept
    {
        const auto ratio = meanSquare > 0.0 ? std::min (slowAverage / meanSquare, 1.0) : 0.0;
        const auto w = (1e-6 + 1e-5 * ratio) * timeScale;
        meanSquare = (x * x * t4 + w * meanSquare) / (t4 + w);
        slowAverage = (meanSquare * averageStep + slowAverage) * averageScale;
        return meanSquare;
    }

    double meanSquareNow() const noexcept { return meanSquare; }
    double slowAverageNow() const noexcept { return slowAverage; }

private:
    double meanSquare = 0.0;
    double slowAverage = 0.0;
    double t4 = 1.0 / 176400.0;
    double averageStep = 0.0;
    double averageScale = 1.0;
};
