#include "CompressorEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double windowSeconds = 0.05;
}

void CompressorEngine::learnSample (const float* const* channels, int channelCount, int index) noexcept
{
    auto sum = 0.0;
    for (auto c = 0; c < channelCount; ++c)
    {
        const auto x = channels[c][index];
        if (std::abs (x) <= inputLimit)   // not NaN, not infinite, not damage
            sum += static_cast<double> (x) * static_cast<double> (x);
    }
    windowSum += sum / channelCount;

    if (++windowCount >= windowLength)
    {
        const auto p = windowSum / windowCount;
        const auto windowDb = 10.0 * std::log10 (p + 1e-30);
        windowSum = 0.0;
        windowCount = 0;

        // Silence and near-silence teach nothing, nor do bursts louder than any part can be.
        if (windowDb > -60.0 && windowDb <= loudestPartDb)
        {
            recentPower = recentPower <= 0.0 ? p : recentPower + 0.05 * (p - recentPower);
            const auto recentDb = 10.0 * std::log10 (recentPower + 1e-30);

            if (partSeconds > 0.0 && std::abs (recentDb - static_cast<double> (partLevelDb)) > 6.0)
                changeEvidence += 0.05;
            else
                changeEvidence = std::max (0.0, changeEvidence - 0.05);

            if (changeEvidence >= 3.0)
            {
                // Three seconds at a clearly different level: a new part. The level hold
                // measures it afresh, as at first playing.
                partPower = recentPower;
                partSeconds = windowSeconds;
                changeEvidence = 0.0;
                partLevelDb = static_cast<float> (recentDb);
                integrationTime = 0.4;
                integrationSettleCount = 0;
            }

            // Decays and pauses far below the part are left out.
            if (partSeconds <= 0.0 || windowDb > static_cast<double> (partLevelDb) - 20.0)
            {
                const auto seconds = std::min (10.0, partSeconds + windowSeconds);
                partPower += (p - partPower) * windowSeconds / seconds;
                partSeconds = seconds;
                partLevelDb = static_cast<float> (10.0 * std::log10 (partPower + 1e-30));
            }
        }
    }

    if (partLevelDbApplied == partLevelDb)
        return;

    const auto d = partLevelDb - partLevelDbApplied;
    auto applied = partLevelDb;
    if (std::abs (d) >= 0.001f)
    {
        const auto next = partLevelDbApplied + d * partLevelGlideCoef;
        if (next != partLevelDbApplied)
            applied = next;
    }
    partLevelDbApplied = applied;

    // One lookup of the level's table row serves the live level correction and the points'.
    std::int32_t row = 0, column = 0;
    auto rowFraction = 0.0f, columnFraction = 0.0f;
    correctionRow (partLevelDbApplied, row, rowFraction);
    correctionColumn (knobValue, column, columnFraction);
    levelCorrectionDb = correctionAt (row, rowFraction, column, columnFraction);
    makeupDb = std::max (0.0f, partLevelDbApplied - thresholdDb) * slope + levelCorrectionDb;
    refreshSimPointMakeup (row, rowFraction);
}

void CompressorEngine::refreshSimPointMakeup() noexcept
{
    // The clamp serves only the table lookup; the makeup term uses the level as it is.
    std::int32_t row = 0;
    auto rowFraction = 0.0f;
    correctionRow (partLevelDbApplied, row, rowFraction);
    refreshSimPointMakeup (row, rowFraction);
}

void CompressorEngine::refreshSimPointMakeup (std::int32_t row, float rowFraction) noexcept
{
    kernels->refreshMakeup (*this, partLevelDbApplied, row, rowFraction,
                            extraKnob >= 0.0f ? simPointCount : tablePointCount);
}

void CompressorEngine::applyRestoredPartLevel (float levelDb, double seconds) noexcept
{
    if (! std::isfinite (levelDb) || ! (seconds > 0.0))
        return;

    const auto level = std::clamp (levelDb, -80.0f, 6.0f);
    partLevelDb = level;
    partLevelDbApplied = level;
    partPower = std::exp (static_cast<double> (level) * 0.23025850929940456);
    partSeconds = std::min (10.0, seconds);

    mapKnob (nullptr);
    refreshSimPointMakeup();
}
