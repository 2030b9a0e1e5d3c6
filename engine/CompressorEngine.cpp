/*
 * Runs host blocks through the signal path in place, in sub-blocks of bounded size, and keeps the
 * bypass supplied with the same input.
 */
#include "CompressorEngine.h"

#include <algorithm>
#include <cassert>

void CompressorEngine::setKnob (float target) noexcept
{
    knobTarget = std::clamp (target, 0.0f, 100.0f);
}

void CompressorEngine::restorePartLevel (float levelDb, double seconds) noexcept
{
    applyRestoredPartLevel (levelDb, seconds);
}

void CompressorEngine::process (float* const* channels, int numChannels, int n) noexcept
{
    assert (numChannels >= 0 && numChannels <= maxChannels);
    assert (n >= 0);
    assert (channels != nullptr || numChannels == 0 || n == 0);

    // Cleared before the early return, so an empty block leaves no earlier peak.
    blockPeakReduction = 0.0f;
    // Must come before the sub-blocks, which overwrite the input in place.
    feedBypass (channels, numChannels, n);
    if (channels == nullptr || numChannels <= 0 || n <= 0)
        return;
    const auto count = std::min (numChannels, maxChannels);
    // The last sub-block takes the remainder.
    for (auto offset = 0; offset < n; offset += maxSubBlock)
        processSubBlock (channels, count, offset, std::min (maxSubBlock, n - offset));
}

void CompressorEngine::bypass (float* const* channels, int numChannels, int n) noexcept
{
    assert (numChannels >= 0 && numChannels <= maxChannels);
    assert (n >= 0);
    runBypass (channels, numChannels, n);
}
