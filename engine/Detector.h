#pragma once

#include "RateConstants.h"
#include "StageSteps.h"

namespace vorl::engine
{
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

    // One 4x sample: the new mean square (steps::detectorStep, which the level hold's models
    // run in lanes).
    double step (double x, double timeScale) noexcept
    {
        const auto input = [x, this] { return x * x * t4; };
        steps::detectorStep<ScalarMath> (meanSquare, slowAverage, input, t4, timeScale, averageStep, averageScale);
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
} // namespace vorl::engine
