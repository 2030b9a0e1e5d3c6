/*
 * Checks what preparing an engine sets up, what a second prepare keeps or drops, and what reset
 * clears. The rate tests compare derived constants with closed forms, or with an engine prepared
 * for 44100 Hz when the given rate is unusable. The tests of a second prepare and of reset first
 * play a tone so that something is running, then compare with values saved beforehand or with a
 * fresh engine. Running state such as filter histories and envelopes must go, while learned state
 * such as the part level and the level hold's reading must stay.
 */
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vorl::engine;

TEST (EnginePreparation, ValuesAt48k)
{
    const auto e = makePreparedEngine (48000.0);
    EXPECT_EQ (e->baseRate(), 48000.0);
    // Four times oversampling: 4 x 48000 = 192000 steps per second.
    EXPECT_EQ (e->oversampledPeriodSeconds(), 1.0 / 192000.0);
    // A part level window is 0.05 s, so 0.05 x 48000 = 2400 samples.
    EXPECT_EQ (e->partLevelStage().windowLength(), 2400);
    EXPECT_EQ (e->levelHoldStage().halfSecondSamples(), 24000);
    EXPECT_EQ (e->levelHoldStage().quarterSecondSamples(), 12000);
    EXPECT_EQ (e->levelHoldStage().oneAndHalfSecondsSamples(), 72000);
    // A one-pole step of 1 - exp(-1 / n), with n = 960 samples or 20 ms here and 24000 samples or
    // 0.5 s below. expm1 avoids the cancellation of subtracting two numbers close to 1, and the
    // comparison is exact after rounding to float.
    EXPECT_EQ (e->knobGlideStage().glideCoefficient(), static_cast<float> (-std::expm1 (-1.0 / 960.0)));
    EXPECT_EQ (e->partLevelStage().glideCoefficient(), static_cast<float> (-std::expm1 (-1.0 / 24000.0)));
    EXPECT_EQ (e->levelHoldStage().reentryHoldLeftNow(), 24000);
    // The rate constants as the time constants they stand for, over one second of steps.
    for (const auto& [rates, steps] : { std::pair { e->oversampledRateConstants(), 192000.0 }, std::pair { e->levelHoldStage().modelRateConstants(), 48000.0 } })
    {
        SCOPED_TRACE (steps);
        // What remains after a second of steps is exp(-1 / T), whatever the step rate, so both
        // sets of constants can share these checks. T is 1 s for the rise, 3.3 s for the fall and
        // 0.11 s for the average, whose per-step weight is the product of two fields.
        EXPECT_NEAR (std::pow (1.0 - rates.activityRise, steps), std::exp (-1.0), 1e-9);
        EXPECT_NEAR (std::pow (1.0 - rates.activityFall, steps), std::exp (-1.0 / 3.3), 1e-9);
        EXPECT_NEAR (std::pow (1.0 - rates.averageStep * rates.averageScale, steps), std::exp (-1.0 / 0.11), 1e-6);
        // The peak rates are linear in dB: 2000000 dB per second up is about 10.4 dB per step at
        // 192000 steps and 41.7 dB at 48000, against 110 dB per second down.
        EXPECT_NEAR (rates.peakRiseDb * steps, 2000000.0, 1e-6);
        EXPECT_NEAR (rates.peakFallDb * steps, 110.0, 1e-9);
        // The same fall written as an amplitude factor per step, so it has to give the same 110 dB
        // per second as peakFallDb.
        EXPECT_NEAR (-20.0 * steps * std::log10 (rates.peakFallFactor), 110.0, 1e-6);
        EXPECT_LT (rates.peakFallFactorSafe, rates.peakFallFactor);
        // The leak of exp(-4 pi) per second is a one-pole corner at 2 Hz. With the gain of 24 pi
        // per second, a tone of amplitude A well above that corner gives a flux of about 12 A / f,
        // and a constant 1 settles near 24 pi / 4 pi = 6.
        EXPECT_NEAR (std::pow (rates.fluxLeak, steps), std::exp (-4.0 * 3.14159265358979323846), 1e-12);
        EXPECT_NEAR (rates.fluxGain * steps, 24.0 * 3.14159265358979323846, 1e-9);
    }
}

TEST (EnginePreparation, KWeightingAt48kMatchesTheStandard)
{
    const auto e = makePreparedEngine (48000.0);
    // Two second-order sections of five values each, in the order b0, b1, b2, a1, a2, with a0
    // taken as 1. The first section has unity gain at DC: its numerator and its denominator 1 + a1
    // + a2 both sum to about 0.041821.
    const double published[] = { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
                                 0.73248077421585, 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_NEAR (e->levelHoldStage().kWeightingCoefficients()[i], published[i], 1e-8) << "coefficient " << i;
}

TEST (EnginePreparation, LowRatesKeepTheWeightingStable)
{
    // At this rate the highest representable frequency is only 1500 Hz, far from the 48 kHz case
    // whose coefficients are checked above.
    const auto e = makePreparedEngine (3000.0);
    for (const auto c : e->levelHoldStage().kWeightingCoefficients())
        EXPECT_TRUE (std::isfinite (c));
    // Both stages have their poles inside the unit circle: |a2| < 1 and |a1| < 1 + a2.
    for (const auto stage : { 0, 5 })
    {
        // The stage value is the index where a section starts, so +3 and +4 pick its a1 and a2. At
        // 48 kHz the first section would give 1.6907 < 1.7325; the second is much tighter,
        // 1.990047 < 1.990072.
        const auto a1 = e->levelHoldStage().kWeightingCoefficients()[static_cast<std::size_t> (stage + 3)];
        const auto a2 = e->levelHoldStage().kWeightingCoefficients()[static_cast<std::size_t> (stage + 4)];
        EXPECT_LT (std::abs (a2), 1.0);
        EXPECT_LT (std::abs (a1), 1.0 + a2);
    }
}

TEST (EnginePreparation, BadRatesMean44100)
{
    // The comparisons below can be exact because the same rate must lead through the same
    // arithmetic. A NaN or infinity that got past the rate check would spread into these
    // constants, and a NaN is unequal even to itself.
    const auto reference = makePreparedEngine (44100.0);
    for (const auto rate : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity() })
    {
        const auto e = makePreparedEngine (rate);
        SCOPED_TRACE (rate);
        EXPECT_EQ (e->baseRate(), reference->baseRate());
        EXPECT_EQ (e->oversampledPeriodSeconds(), reference->oversampledPeriodSeconds());
        EXPECT_EQ (e->stageAFilter(), reference->stageAFilter());
        EXPECT_EQ (e->stageBFilter(), reference->stageBFilter());
        EXPECT_EQ (e->knobGlideStage().glideCoefficient(), reference->knobGlideStage().glideCoefficient());
        EXPECT_EQ (e->partLevelStage().windowLength(), reference->partLevelStage().windowLength());
        EXPECT_EQ (e->levelHoldStage().kWeightingCoefficients(), reference->levelHoldStage().kWeightingCoefficients());
        for (const auto& [rates, expected] : { std::pair { e->levelHoldStage().modelRateConstants(), reference->levelHoldStage().modelRateConstants() },
                                               std::pair { e->oversampledRateConstants(), reference->oversampledRateConstants() } })
        {
            EXPECT_EQ (rates.activityFall, expected.activityFall);
            EXPECT_EQ (rates.averageScale, expected.averageScale);
            EXPECT_EQ (rates.peakFallFactorSafe, expected.peakFallFactorSafe);
            EXPECT_EQ (rates.fluxInverse, expected.fluxInverse);
            EXPECT_EQ (rates.fluxLeak, expected.fluxLeak);
        }
        EXPECT_EQ (e->levelHoldStage().slowCoefficient(), reference->levelHoldStage().slowCoefficient());
        EXPECT_EQ (e->levelHoldStage().integrationSettleSamples(), reference->levelHoldStage().integrationSettleSamples());
        EXPECT_EQ (e->settings().thresholdDb, reference->settings().thresholdDb);
        EXPECT_EQ (e->settings().makeupDb, reference->settings().makeupDb);
        EXPECT_EQ (e->levelHoldStage().points()[12].thresholdDb, reference->levelHoldStage().points()[12].thresholdDb);
    }
}

// What the first prepare keeps of a fresh engine: nothing learned (the part level at -18 dB,
// its power and dB agreeing, for no time at all), the knob at its default, and the level hold's
// gain at unity with no makeup shift in its models, so the first notes come out at their level.
TEST (EnginePreparation, AFreshEngineHasLearnedNothing)
{
    // Built directly instead of through makePreparedEngine, so that the knob and the part level
    // are seen as the constructor leaves them, before and after the first prepare.
    const auto e = std::make_unique<SignalChain>();
    EXPECT_EQ (e->knob(), 35.0f);
    // Power and dB are stored separately and must describe the same level: -18 dB is a power of
    // about 0.01585.
    EXPECT_NEAR (10.0 * std::log10 (e->partLevelStage().power()), static_cast<double> (e->partLevelStage().levelDb()), 1e-6);
    e->prepare (48000.0);
    const auto readout = e->readout();
    EXPECT_EQ (readout.blockPeakReductionDb, 0.0f);
    EXPECT_EQ (readout.partLevelDb, -18.0f);
    EXPECT_EQ (readout.partSeconds, 0.0);
    EXPECT_EQ (e->knob(), 35.0f);
    EXPECT_EQ (e->levelHoldStage().levelHoldGainNow(), 1.0);
    for (const auto db : e->levelHoldStage().history())
        ASSERT_EQ (db, 0.0);
    for (std::size_t j = 0; j < SignalChain::simPointCount; ++j)
        EXPECT_EQ (e->levelHoldStage().models().makeupShiftPower[j], 1.0) << j;
}

TEST (EnginePreparation, PrepareAgainKeepsTheLearnedLevel)
{
    auto e = makePreparedEngine (48000.0);
    // Within the limits that a restore applies, so both numbers are taken as given and can be
    // compared exactly later.
    e->restorePartLevel (-21.0f, 7.5);
    // A tone at +10 dB teaches the part level nothing and moves the hold's reading off 0 dB.
    std::vector<std::vector<float>> tone (1, std::vector<float> (48000));
    // Amplitude 4.5 has a mean power of 4.5 x 4.5 / 2 = 10.125, about +10 dB. A 2400-sample window
    // holds exactly 11 cycles of 220 Hz, so the windows all carry the same power.
    for (std::size_t i = 0; i < tone[0].size(); ++i)
        tone[0][i] = 4.5f * static_cast<float> (std::sin (2.0 * 3.141592653589793 * 220.0 * static_cast<double> (i) / 48000.0));
    processInChunks (*e, tone, 64);
    const auto held = e->levelHoldStage().levelHoldDbNow();
    // With a reading of 0 the history check at the end would also pass on a history that had
    // merely been zeroed.
    ASSERT_NE (held, 0.0);

    // A different rate changes the sample counts and coefficients, but the learned values are in
    // dB and seconds and need no conversion.
    e->prepare (96000.0);

    EXPECT_EQ (e->readout().partLevelDb, -21.0f);
    EXPECT_EQ (e->readout().partSeconds, 7.5);
    // The history is refilled with the held reading throughout, not with 0 dB, so the old gain
    // carries on without a jump.
    for (const auto entry : e->levelHoldStage().history())
        EXPECT_EQ (entry, held);
}

// After loud playing, a new preparation leaves nothing of it running: the output equals a fresh
// engine's for the same input. The loud tone (+10 dB) teaches the part level nothing and falls
// within the level hold's re-entry hold, so the two engines' learned state is the same.
TEST (EnginePreparation, PrepareAgainForgetsTheLoudPlaying)
{
    constexpr auto rate = 48000.0;
    const auto tone = [] (double amplitude, double seconds, int channels)
    {
        const auto n = static_cast<std::size_t> (seconds * rate);
        std::vector<std::vector<float>> x (static_cast<std::size_t> (channels), std::vector<float> (n));
        // The second channel is shifted by 0.5 radians, so an exchange or mix of the two channels'
        // states would show in the output.
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t c = 0; c < x.size(); ++c)
                x[c][i] = static_cast<float> (amplitude * std::sin (0.05 * static_cast<double> (i) + 0.5 * static_cast<double> (c)));
        return x;
    };
    for (const auto knob : { 40.0f, 100.0f })
        for (const auto channels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << "knob " << knob << ", channels " << channels);
            auto played = makePreparedEngine (rate, knob);
            // 0.4 s is 19200 samples, short of the 24000 of the re-entry hold.
            auto loud = tone (4.5, 0.4, channels);
            // With one channel, back() is the same vector as [0], so both pointers are valid
            // whatever the channel count.
            float* loudPointers[2] { loud[0].data(), loud.back().data() };
            played->process (loudPointers, channels, static_cast<int> (loud[0].size()));
            played->prepare (rate);

            auto fresh = makePreparedEngine (rate, knob);
            // Nothing of the loud tone is left in the bypass ring either.
            for (auto* engine : { played.get(), fresh.get() })
            {
                // Silence as long as the latency pushes out whatever the ring held, so a leftover
                // loud sample would appear here. Both engines get it, which keeps their ring
                // positions alike for the comparison.
                std::vector<std::vector<float>> silence (static_cast<std::size_t> (channels),
                                                         std::vector<float> (SignalChain::latencySamples, 0.0f));
                float* pointers[2] { silence[0].data(), silence.back().data() };
                engine->bypass (pointers, channels, SignalChain::latencySamples);
                for (const auto& c : silence)
                    for (const auto v : c)
                        ASSERT_EQ (v, 0.0f);
            }
            // b is copied from a before either is processed, as processing overwrites the buffers
            // in place.
            auto a = tone (0.05, 0.3, channels), b = a;
            processInChunks (*played, a, 64);
            processInChunks (*fresh, b, 64);
            for (std::size_t c = 0; c < a.size(); ++c)
                for (std::size_t i = 0; i < a[c].size(); ++i)
                    ASSERT_EQ (a[c][i], b[c][i]) << "channel " << c << ", sample " << i;
        }
}

// reset() clears the running state of every stage and keeps what was learned and measured.
TEST (EnginePreparation, ResetClearsTheRunningStateAndKeepsWhatWasLearned)
{
    constexpr auto rate = 48000.0;
    auto e = makePreparedEngine (rate, 62.0f);
    // Four seconds outlast the half-second re-entry hold, so the level hold is measuring and its
    // models have state to clear.
    std::vector<std::vector<float>> x (2, std::vector<float> (static_cast<std::size_t> (4.0 * rate)));
    for (std::size_t i = 0; i < x[0].size(); ++i)
        for (std::size_t c = 0; c < 2; ++c)
            x[c][i] = static_cast<float> (0.3 * std::sin (0.03 * static_cast<double> (i) + static_cast<double> (c)));
    processInChunks (*e, x, 64);
    // Set after the last processing, so the knob is still at 62 in the audio path and the glide to
    // 80 is pending when reset comes.
    e->setKnob (80.0f);

    // part and hold are copies, frozen before the reset. lanes is a reference into the engine and
    // shows the state after it, so lanes against hold.models() compares new with old.
    const auto part = e->partLevelStage();
    const auto hold = e->levelHoldStage();
    const auto& lanes = e->levelHoldStage().models();
    // Everything below was running.
    ASSERT_GT (e->gainStage().reductionStateNow(), 1.0);
    ASSERT_GT (e->detectorStage().meanSquareNow(), 0.0);
    ASSERT_NE (e->filterState (1).fluxState, 0.0);
    ASSERT_EQ (hold.extraKnobNow(), 62.0f);
    ASSERT_GT (hold.correctionWeightNow(), 0.0);
    ASSERT_NE (lanes.reductionState[3], 0.0);
    ASSERT_EQ (hold.reentryHoldLeftNow(), 0);
    ASSERT_GT (part.seconds(), 0.0);

    e->reset();

    // Cleared: filter histories and output-stage states, detector and gain computer, the knob's
    // glide, the bypass ring, the models' running state, the gate and the re-entry hold.
    for (auto c = 0; c < SignalChain::maxChannels; ++c)
    {
        SCOPED_TRACE (c);
        const auto& s = e->filterState (c);
        const ChannelFilterState zero {};
        EXPECT_EQ (s.interpolatorA, zero.interpolatorA);
        EXPECT_EQ (s.interpolatorB, zero.interpolatorB);
        EXPECT_EQ (s.decimatorBEven, zero.decimatorBEven);
        EXPECT_EQ (s.decimatorBOdd, zero.decimatorBOdd);
        EXPECT_EQ (s.decimatorAEven, zero.decimatorAEven);
        EXPECT_EQ (s.decimatorAOdd, zero.decimatorAOdd);
        EXPECT_EQ (s.fluxState, 0.0);
        EXPECT_EQ (s.previousSaturation, 0.0);
        EXPECT_EQ (s.carriedOutput, zero.carriedOutput);
    }
    EXPECT_EQ (e->detectorStage().meanSquareNow(), 0.0);
    EXPECT_EQ (e->detectorStage().slowAverageNow(), 0.0);
    EXPECT_EQ (e->gainStage().reductionStateNow(), 0.0);
    EXPECT_EQ (e->gainStage().activityNow(), 0.0);
    EXPECT_EQ (e->gainStage().gainReductionNow(), 0.0);
    // Silence for a level in dB is the -200 floor; 0 here would mean a full-scale peak.
    EXPECT_EQ (e->gainStage().peakEnvelopeDbNow(), -200.0);
    EXPECT_EQ (e->readout().blockPeakReductionDb, 0.0f);
    EXPECT_EQ (e->knob(), 80.0f);
    // The settings have to match the new knob at once, without gliding from 62.
    EXPECT_EQ (e->settings().slope, KnobMapping::slopeFor (80.0f));
    {
        // The bypass returns its input late by the latency, so a cleared ring gives only zeros for
        // this many samples, although ones go in.
        std::vector<std::vector<float>> ones (2, std::vector<float> (SignalChain::latencySamples, 1.0f));
        float* pointers[] = { ones[0].data(), ones[1].data() };
        e->bypass (pointers, 2, SignalChain::latencySamples);
        for (const auto& channel : ones)
            for (const auto v : channel)
                EXPECT_EQ (v, 0.0f);
    }
    const SignalChain::ModelLanes::Lane zeros {};
    for (const auto* lane : { &lanes.meanSquare, &lanes.slowAverage, &lanes.reductionState, &lanes.activity, &lanes.fluxState,
                              &lanes.previousSaturation, &lanes.lastGainDb })
        EXPECT_EQ (*lane, zeros);
    for (const auto& state : lanes.weightingState)
        EXPECT_EQ (state, zeros);
    for (auto j = 0; j < SignalChain::ModelLanes::count; ++j)
    {
        // Factors rest at 1, not 0: a linear gain of 1 is the same state as the lastGainDb of 0
        // checked above.
        EXPECT_EQ (lanes.releaseFactor[static_cast<std::size_t> (j)], 1.0) << j;
        EXPECT_EQ (lanes.gainLinear[static_cast<std::size_t> (j)], 1.0) << j;
        EXPECT_EQ (lanes.releaseRefreshCount[static_cast<std::size_t> (j)], 0) << j;
    }
    // A reference to the live stage, to be read against the copy in hold.
    const auto& after = e->levelHoldStage();
    EXPECT_EQ (after.modelPeakDbNow(), -200.0);
    EXPECT_EQ (after.modelPeakQuietBelowNow(), 0.0);
    // Back to -1, neither the 62 it ran at nor the new 80.
    EXPECT_EQ (after.extraKnobNow(), -1.0f);
    EXPECT_EQ (after.correctionWeightNow(), 0.0);
    // The hold starts over at its full 0.5 s, where it had run down to 0 before the reset.
    EXPECT_EQ (after.reentryHoldLeftNow(), 24000);
    EXPECT_EQ (after.reentryHoldSamples(), 24000);
    EXPECT_EQ (after.silentRunNow(), 0);
    for (const auto entry : after.history())
        EXPECT_EQ (entry, hold.levelHoldDbNow());

    // Kept: the part level, the level hold's measurement and correction, the points' settings,
    // makeup and output powers.
    EXPECT_EQ (e->partLevelStage().levelDb(), part.levelDb());
    EXPECT_EQ (e->partLevelStage().appliedLevelDb(), part.appliedLevelDb());
    EXPECT_EQ (e->partLevelStage().seconds(), part.seconds());
    EXPECT_EQ (e->partLevelStage().power(), part.power());
    EXPECT_EQ (e->partLevelStage().recentPower(), part.recentPower());
    EXPECT_EQ (e->partLevelStage().changeEvidence(), part.changeEvidence());
    EXPECT_EQ (after.levelHoldDbNow(), hold.levelHoldDbNow());
    EXPECT_EQ (after.levelHoldGainNow(), hold.levelHoldGainNow());
    EXPECT_EQ (after.historyIndex(), hold.historyIndex());
    EXPECT_EQ (after.inputLoudnessNow(), hold.inputLoudnessNow());
    EXPECT_EQ (after.integrationTimeNow(), hold.integrationTimeNow());
    EXPECT_EQ (after.integrationSettleCountNow(), hold.integrationSettleCountNow());
    EXPECT_EQ (after.extraIntegrationTimeNow(), hold.extraIntegrationTimeNow());
    EXPECT_EQ (after.extraWarmupCountNow(), hold.extraWarmupCountNow());
    EXPECT_EQ (after.extraPowerStatesNow(), hold.extraPowerStatesNow());
    EXPECT_EQ (after.correctionDbNow(), hold.correctionDbNow());
    EXPECT_EQ (after.correctionAppliedDbNow(), hold.correctionAppliedDbNow());
    for (std::size_t j = 0; j < SignalChain::simPointCount; ++j)
    {
        EXPECT_EQ (after.points()[j].thresholdDb, hold.points()[j].thresholdDb) << j;
        EXPECT_EQ (after.points()[j].totalMakeupDb, hold.points()[j].totalMakeupDb) << j;
        EXPECT_EQ (after.points()[j].detectorTimeScale, hold.points()[j].detectorTimeScale) << j;
    }
    // Pointers to members let one loop compare each lane of the live models with the same lane of
    // the saved copy. These five outlast the reset, unlike the lanes checked against zeros above.
    for (const auto member : { &SignalChain::ModelLanes::totalMakeupDb, &SignalChain::ModelLanes::outputPower,
                               &SignalChain::ModelLanes::outputPowerSlow, &SignalChain::ModelLanes::makeupShiftDb,
                               &SignalChain::ModelLanes::makeupShiftPower })
        EXPECT_EQ (lanes.*member, hold.models().*member);
}
