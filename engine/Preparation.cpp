/*
 * Derives the rate-dependent values, then clears the running state. The part level is prepared
 * before the level hold, which starts from its applied level; reset comes last and makes no call
 * on the part level.
 */
#include "CompressorEngine.h"

#include <algorithm>
#include <cmath>

void CompressorEngine::prepare (double rate) noexcept
{
    const auto fs = (rate > 0.0 && std::isfinite (rate)) ? rate : 44100.0;
    sampleRate = fs;
    oversampledRate = 4.0 * fs;
    oversampledPeriod = 1.0 / (4.0 * fs);
    const auto t4 = oversampledPeriod;

    oversampling::designHalfBand (stageATaps, stageADesign.data());
    oversampling::designHalfBand (stageBTaps, stageBDesign.data());
    // The centre, 41, is odd, so even indices hold the 42 side taps; the others are zero except
    // the centre's 0.5.
    for (std::size_t i = 0; i < stageACoefficients.size(); ++i)
        stageACoefficients[i] = stageADesign[2 * i];
    for (std::size_t i = 0; i < stageBCoefficients.size(); ++i)
        stageBCoefficients[i] = stageBDesign[2 * i];

    knobGlide.prepare (fs);
    partLevel.prepare (fs);

    oversampledRates = RateConstants::forPeriod (t4);
    detector.prepare (t4, oversampledRates);

    levelHold.prepare (fs, partLevel.appliedLevelDb());

    reset();
}

void CompressorEngine::reset() noexcept
{
    channelState = {};

    detector.reset();
    gain.reset();
    knobGlide.rest();

    mapKnob (nullptr);

    bypassRing.reset();

    levelHold.reset();
}
