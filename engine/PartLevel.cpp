#include "CompressorEngine.h"

#include <algorithm>
#include <cmath>

// Learning is not built yet: nothing is learned from the input.
void CompressorEngine::learnSample (const float* const*, int, int) noexcept {}
void CompressorEngine::refreshSimPointMakeup() noexcept {}

void CompressorEngine::applyRestoredPartLevel (float levelDb, double seconds) noexcept
{
    if (! std::isfinite (levelDb) || ! (seconds > 0.0))
        return;

    const auto level = std::clamp (levelDb, -80.0f, 6.0f);
    partLevelDb = level;
    partLevelDbApplied = level;
    partPower = std::pow (10.0, static_cast<double> (level) / 10.0);
    partSeconds = std::min (10.0, seconds);

    mapKnob (nullptr);
    refreshSimPointMakeup();
}
