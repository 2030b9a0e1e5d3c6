/*
 * Sets up and drives the compressor's stages and keeps the makeup in step with the part level.
 * prepare sets rates and coefficients, ends in reset and must come before audio. process hands the
 * input to the bypass ring, then works through it in sub-blocks. learnSample takes one base sample
 * and, when the applied level moves, updates the live makeup and the level hold's points together;
 * a restored level reaches both by its own path.
 */
#include "SignalChain.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace vorl::engine
{
void SignalChain::prepare (double rate) noexcept
{
    // NaN fails the comparison and infinity the isfinite test, so either falls back to 44100.
    const auto fs = (rate > 0.0 && std::isfinite (rate)) ? rate : 44100.0;
    sampleRate = fs;
    gainChain.period = 1.0 / (4.0 * fs);
    const auto t4 = gainChain.period;

    std::array<double, stageATaps> stageADesign;
    std::array<double, stageBTaps> stageBDesign;
    oversampling::designHalfBand (stageATaps, stageADesign.data());
    oversampling::designHalfBand (stageBTaps, stageBDesign.data());
    // The centres, 41 and 11, are odd, so even indices hold the taps at odd offsets, the only
    // nonzero ones besides the centre. For stage A, i = 41 reads tap 82, the last.
    for (std::size_t i = 0; i < stageACoefficients.size(); ++i)
        stageACoefficients[i] = stageADesign[2 * i];
    for (std::size_t i = 0; i < stageBCoefficients.size(); ++i)
        stageBCoefficients[i] = stageBDesign[2 * i];

    knobGlide.prepare (fs);
    partLevel.prepare (fs);

    // The detector's prepare takes these rates, so they are filled first.
    gainChain.rates = RateConstants::forPeriod (t4);
    gainChain.detector.prepare (t4, gainChain.rates);

    levelHold.prepare (fs, partLevel.appliedLevelDb());

    reset();
}

// Clears the running state but leaves the part level alone, so what was learned survives.
void SignalChain::reset() noexcept
{
    channelState = {};

    gainChain.detector.reset();
    gainChain.gain.reset();
    knobGlide.rest();

    mapKnob (nullptr);

    bypassRing.reset();

    levelHold.reset();
}

void SignalChain::setKnob (float target) noexcept
{
    // A target that is not a number leaves the knob where it is; infinities clamp like any value.
    if (! std::isnan (target))
        knobGlide.setTarget (std::clamp (target, 0.0f, 100.0f));
}

void SignalChain::restorePartLevel (float levelDb, double seconds) noexcept
{
    applyRestoredPartLevel (levelDb, seconds);
}

bool SignalChain::learnSample (const float* const* channels, int channelCount, int index) noexcept
{
    const auto event = partLevel.learn (channels, channelCount, index);
    if (event.levelMoved)
    {
        // One lookup of the level's table row serves the live level correction and the points'.
        const auto level = partLevel.appliedLevelDb();
        std::int32_t row = 0, column = 0;
        auto rowFraction = 0.0f, columnFraction = 0.0f;
        KnobMapping::correctionRow (level, row, rowFraction);
        KnobMapping::correctionColumn (knobGlide.value(), column, columnFraction);
        // Set before the makeup, which is computed from it; threshold and slope are used as they
        // stand.
        live.levelCorrectionDb = KnobMapping::correctionAt (row, rowFraction, column, columnFraction);
        live.makeupDb = KnobMapping::makeupDbFor (level, live.thresholdDb, live.slope, live.levelCorrectionDb);
        refreshSimPointMakeup (row, rowFraction);
    }
    return event.newPart;
}

void SignalChain::refreshSimPointMakeup() noexcept
{
    // The clamp serves only the table lookup; the makeup term uses the level as it is.
    std::int32_t row = 0;
    auto rowFraction = 0.0f;
    KnobMapping::correctionRow (partLevel.appliedLevelDb(), row, rowFraction);
    refreshSimPointMakeup (row, rowFraction);
}

// The row and fraction must belong to the current applied level, which is passed on with them.
void SignalChain::refreshSimPointMakeup (std::int32_t row, float rowFraction) noexcept
{
    levelHold.refreshMakeup (partLevel.appliedLevelDb(), row, rowFraction);
}

void SignalChain::applyRestoredPartLevel (float levelDb, double seconds) noexcept
{
    if (! partLevel.restore (levelDb, seconds))
        return;
    // restore makes the applied level equal to the learned one, so learn sees no move to report;
    // without these two calls the makeup would stay at the old level.
    mapKnob (nullptr);
    refreshSimPointMakeup();
}

void SignalChain::process (float* const* channels, int numChannels, int n) noexcept
{
    assert (numChannels >= 0 && numChannels <= maxChannels);
    assert (n >= 0);
    assert (channels != nullptr || numChannels == 0 || n == 0);

    // This and the feed run for an empty block too. The ring is fed before any sub-block is
    // processed, while the channels still hold the dry input.
    gainChain.gain.startBlock();
    bypassRing.feed (channels, numChannels, n);
    if (channels == nullptr || numChannels <= 0 || n <= 0)
        return;
    // Keeps the channel count in range where assert is compiled out.
    const auto count = std::min (numChannels, maxChannels);
    // With sub-blocks of 64, n = 150 runs as 64, 64 and 22.
    for (auto offset = 0; offset < n; offset += maxSubBlock)
        processSubBlock (channels, count, offset, std::min (maxSubBlock, n - offset));
}

void SignalChain::bypass (float* const* channels, int numChannels, int n) noexcept
{
    assert (numChannels >= 0 && numChannels <= maxChannels);
    assert (n >= 0);
    // Only the ring runs here, so the part level and the level hold do not advance.
    bypassRing.process (channels, numChannels, n);
}
} // namespace vorl::engine
