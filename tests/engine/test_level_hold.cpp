#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vorl::engine;

namespace
{
constexpr double pi = 3.141592653589793;

// Plays a tone of two partials (about -12 dB when not silent) through the engine's door; the
// level hold measures the channel's samples as they come.
struct HoldRig
{
    explicit HoldRig (float knob, double rate = 48000.0) : engine (makePreparedEngine (rate, knob)) {}

    float sample (double amplitude)
    {
        const auto t = static_cast<double> (index++) / engine->baseRate();
        return static_cast<float> (amplitude * (0.25 * std::sin (2.0 * pi * 220.0 * t) + 0.1 * std::sin (2.0 * pi * 1330.0 * t)));
    }

    void play (double seconds, double amplitude = 1.0)
    {
        auto left = std::lround (seconds * engine->baseRate());
        std::array<float, SignalChain::maxSubBlock> block {};
        while (left > 0)
        {
            const auto n = static_cast<int> (std::min<long> (left, SignalChain::maxSubBlock));
            for (auto i = 0; i < n; ++i)
                block[static_cast<std::size_t> (i)] = sample (amplitude);
            float* channels[] = { block.data() };
            engine->process (channels, 1, n);
            left -= n;
        }
    }

    void silence (double seconds) { play (seconds, 0.0); }

    // The reading the hold wrote at the last sample.
    double lastWritten() const
    {
        const auto& hold = engine->levelHoldStage();
        const auto i = (hold.historyIndex() + SignalChain::levelHoldLength - 1) % SignalChain::levelHoldLength;
        return hold.history()[static_cast<std::size_t> (i)];
    }

    std::unique_ptr<SignalChain> engine;
    long index = 0;
};

// The measurements that only move while the gate is open.
struct Measurements
{
    explicit Measurements (const SignalChain& e)
        : inputLoudness (e.levelHoldStage().inputLoudnessNow()), integrationTime (e.levelHoldStage().integrationTimeNow()),
          settleCount (e.levelHoldStage().integrationSettleCountNow()), extraTime (e.levelHoldStage().extraIntegrationTimeNow()),
          extraStates (e.levelHoldStage().extraPowerStatesNow()), warmup (e.levelHoldStage().extraWarmupCountNow())
    {
        for (std::size_t i = 0; i < outputPowers.size(); ++i)
            outputPowers[i] = { e.levelHoldStage().models().outputPower[i], e.levelHoldStage().models().outputPowerSlow[i] };
    }

    bool operator== (const Measurements& o) const
    {
        return inputLoudness == o.inputLoudness && integrationTime == o.integrationTime && settleCount == o.settleCount
               && extraTime == o.extraTime && extraStates == o.extraStates && warmup == o.warmup
               && outputPowers == o.outputPowers;
    }

    std::array<double, 2> inputLoudness;
    double integrationTime;
    int settleCount;
    double extraTime;
    std::array<double, 6> extraStates;
    int warmup;
    std::array<std::pair<double, double>, SignalChain::simPointCount> outputPowers {};
};
} // namespace

TEST (LevelHold, SilenceFreezesEveryMeasurement)
{
    for (const auto knob : { 35.0f, 62.0f })
    {
        SCOPED_TRACE (knob);
        HoldRig rig (knob);
        rig.play (5.0);
        rig.silence (1.0);   // let the 50 ms gate close
        const Measurements before (*rig.engine);
        const auto reading = rig.lastWritten();
        rig.silence (3.0);
        EXPECT_TRUE (Measurements (*rig.engine) == before);
        EXPECT_EQ (rig.lastWritten(), reading);
        EXPECT_NE (reading, 0.0);
    }
}

TEST (LevelHold, FirstHalfSecondAfterSilenceIsKeptOut)
{
    struct Case
    {
        const char* name;
        double silenceSeconds;
        bool keptOut;
    };
    const Case cases[] = { { "after reset", 0.0, true }, { "after 1.2 s of silence", 1.2, true },
                           { "after 0.3 s of silence", 0.3, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HoldRig rig (35.0f);
        if (c.silenceSeconds > 0.0)
        {
            rig.play (3.0);
            rig.silence (c.silenceSeconds);
        }
        const auto before = rig.engine->levelHoldStage().inputLoudnessNow();
        rig.play (0.45);   // less than half a second plus the gate's rise
        if (c.keptOut)
            EXPECT_EQ (rig.engine->levelHoldStage().inputLoudnessNow(), before);
        else
            EXPECT_NE (rig.engine->levelHoldStage().inputLoudnessNow(), before);
        rig.play (0.2);
        EXPECT_NE (rig.engine->levelHoldStage().inputLoudnessNow(), before);
    }
}

TEST (LevelHold, IntegrationGrowsToEightSecondsAndSurvivesReset)
{
    HoldRig rig (35.0f);
    rig.play (0.55);   // re-entry hold and gate
    ASSERT_GT (rig.engine->levelHoldStage().inputLoudnessNow()[0], 0.0);
    rig.play (1.4);   // 1.5 s of playing at 0.4 s
    EXPECT_EQ (rig.engine->levelHoldStage().integrationTimeNow(), 0.4);
    rig.play (15.15);   // then half a second more per second played, to 8 s after 16.7 s
    EXPECT_LT (rig.engine->levelHoldStage().integrationTimeNow(), 8.0);
    EXPECT_GT (rig.engine->levelHoldStage().integrationTimeNow(), 7.9);
    rig.play (0.2);
    EXPECT_EQ (rig.engine->levelHoldStage().integrationTimeNow(), 8.0);

    rig.engine->prepare (48000.0);
    EXPECT_EQ (rig.engine->levelHoldStage().integrationTimeNow(), 8.0);
    EXPECT_EQ (rig.engine->levelHoldStage().integrationSettleCountNow(), rig.engine->levelHoldStage().integrationSettleSamples());
}

TEST (LevelHold, ExtraPointIsBuiltFadedInAndFadedOut)
{
    // On a table value no extra point is built.
    {
        HoldRig rig (60.0f);
        rig.play (2.0);
        EXPECT_EQ (rig.engine->levelHoldStage().extraKnobNow(), -1.0f);
    }

    HoldRig rig (62.0f);
    auto& e = *rig.engine;
    rig.play (0.2499);
    EXPECT_EQ (e.levelHoldStage().extraKnobNow(), -1.0f);
    rig.play (0.0002);
    ASSERT_EQ (e.levelHoldStage().extraKnobNow(), 62.0f);
    const auto& extra = e.levelHoldStage().points()[13];
    SignalChain::SimPoint fresh;
    KnobMapping::mapSimPoint (fresh, 62.0f, e.partLevelStage().appliedLevelDb(), e.baseRate());
    EXPECT_EQ (extra.totalMakeupDb, fresh.totalMakeupDb);
    EXPECT_EQ (extra.detectorTimeScale, fresh.detectorTimeScale);
    EXPECT_TRUE (extra.distinctDetector);

    // Half a second of warm-up, one and a half of settling, then two seconds of fade-in.
    // The build came 0.25 s into playing; the first half second of playing was kept out.
    const auto fromBuild = [&] (double seconds) { rig.play (seconds - static_cast<double> (rig.index) / e.baseRate() + 0.25); };
    fromBuild (2.2);
    EXPECT_EQ (e.levelHoldStage().correctionWeightNow(), 0.0);
    fromBuild (3.4);
    EXPECT_NEAR (e.levelHoldStage().correctionWeightNow(), 0.5, 0.1);
    fromBuild (4.6);
    EXPECT_EQ (e.levelHoldStage().correctionWeightNow(), 1.0);
    EXPECT_NE (e.levelHoldStage().correctionDbNow(), 0.0);
    EXPECT_EQ (e.levelHoldStage().correctionAppliedDbNow(), e.levelHoldStage().correctionDbNow());

    // A moving knob, and one resting away from the extra point, fade the correction out with
    // 50 ms.
    e.setKnob (70.0f);
    rig.play (0.05);
    EXPECT_NEAR (e.levelHoldStage().correctionWeightNow(), std::exp (-1.0), 0.01);
    rig.play (1.0);
    EXPECT_EQ (e.levelHoldStage().correctionWeightNow(), 0.0);
}

TEST (LevelHold, ReadingFollowsTheKnobAtOnce)
{
    HoldRig rig (30.0f);
    auto& e = *rig.engine;
    rig.play (6.0);
    const auto gainOf = [&] (std::size_t i)
    {
        return 10.0 * std::log10 (e.levelHoldStage().inputLoudnessNow()[1] / e.levelHoldStage().models().outputPowerSlow[i]) - e.levelHoldStage().models().makeupShiftDb[i];
    };
    for (const auto knob : { 30.0f, 35.0f, 72.5f, 100.0f, 0.0f })
    {
        SCOPED_TRACE (knob);
        // The knob glides there under the tone; the sample after it arrives reads at the knob.
        e.setKnob (knob);
        while (e.knobGlideStage().moving())
            rig.play (1.0 / 48000.0);
        rig.play (1.0 / 48000.0);
        std::size_t lower = 0;
        while (lower < 11 && knob > SignalChain::simKnobValues[lower + 1])
            ++lower;
        const auto f = static_cast<double> ((knob - SignalChain::simKnobValues[lower])
                                            / (SignalChain::simKnobValues[lower + 1] - SignalChain::simKnobValues[lower]));
        EXPECT_NEAR (rig.lastWritten(), gainOf (lower) + (gainOf (lower + 1) - gainOf (lower)) * f, 1e-6);
    }
}

TEST (LevelHold, NewPartLevelMovesTheReadingByTheMakeupChange)
{
    HoldRig rig (35.0f);
    auto& e = *rig.engine;
    rig.play (1.5);
    rig.silence (1.0);   // gate closed: the measurement stands still
    ASSERT_EQ (e.levelHoldStage().correctionWeightNow(), 0.0);
    const auto before = rig.lastWritten();
    const auto lowerMakeup = e.levelHoldStage().points()[3].totalMakeupDb;
    const auto upperMakeup = e.levelHoldStage().points()[4].totalMakeupDb;

    e.restorePartLevel (-24.0f, 1.0);
    rig.silence (1.0 / 48000.0);
    const auto rise = 0.5 * (e.levelHoldStage().points()[3].totalMakeupDb - lowerMakeup) + 0.5 * (e.levelHoldStage().points()[4].totalMakeupDb - upperMakeup);
    EXPECT_NE (rise, 0.0);
    EXPECT_NEAR (rig.lastWritten(), before - rise, 1e-9);
}

TEST (LevelHold, ChainAppliesTheReading46SamplesLaterClamped)
{
    // At knob 100 a restored part level of +6 dB raises the points' makeup by some 50 dB, and
    // the reading falls by as much at once: the readings written before and after it come back
    // as the applied gain 46 samples later, clamped to +-12 dB.
    HoldRig rig (100.0f);
    auto& e = *rig.engine;
    rig.play (2.0);
    std::vector<double> written, applied;
    const auto record = [&] (int samples)
    {
        for (auto k = 0; k < samples; ++k)
        {
            rig.play (1.0 / 48000.0);
            written.push_back (rig.lastWritten());
            applied.push_back (e.levelHoldStage().levelHoldDbNow());
            ASSERT_NEAR (e.levelHoldStage().levelHoldGainNow(), std::pow (10.0, applied.back() / 20.0), 1e-12);
            ASSERT_EQ (e.snapshot (0).levelHoldGain, e.levelHoldStage().levelHoldGainNow());
        }
    };
    record (60);
    e.restorePartLevel (6.0f, 1.0);
    record (120);
    ASSERT_GT (std::abs (written.front()), 0.0);
    ASSERT_LT (std::abs (written.front()), 12.0);
    ASSERT_LT (written.back(), -12.0);
    for (std::size_t k = 46; k < written.size(); ++k)
        EXPECT_EQ (applied[k], std::clamp (written[k - 46], -12.0, 12.0)) << k;
}

TEST (LevelHold, CountersStopPastTheirLastThreshold)
{
    HoldRig rig (62.0f);
    auto& e = *rig.engine;
    rig.silence (2.0);
    EXPECT_EQ (e.levelHoldStage().silentRunNow(), e.levelHoldStage().reentryHoldSamples());
    EXPECT_EQ (e.levelHoldStage().reentryHoldLeftNow(), e.levelHoldStage().reentryHoldSamples());
    rig.play (5.0);
    EXPECT_EQ (e.levelHoldStage().extraWarmupCountNow(), e.levelHoldStage().halfSecondSamples() + e.levelHoldStage().oneAndHalfSecondsSamples() + 1);
    EXPECT_EQ (e.levelHoldStage().correctionWeightNow(), 1.0);
}

namespace
{
// A plucked riff: four notes a second, each decaying, a few partials.
std::vector<float> riff (double rate, double seconds, double gain)
{
    const double notes[] = { 110.0, 146.8, 164.8, 220.0, 196.0, 146.8 };
    std::vector<float> x (static_cast<std::size_t> (seconds * rate));
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const auto t = static_cast<double> (i) / rate;
        const auto note = static_cast<std::size_t> (t * 4.0);
        const auto f = notes[note % 6];
        const auto age = t - static_cast<double> (note) / 4.0;
        const auto envelope = std::exp (-age / 0.15);
        auto v = 0.0;
        for (auto h = 1; h <= 4; ++h)
            v += std::sin (2.0 * pi * f * h * age) / h;
        x[i] = static_cast<float> (gain * envelope * v);
    }
    return x;
}

// Ungated K-weighted loudness of x over [from, to) seconds, in LU.
double loudness (const SignalChain& meter, const std::vector<float>& x, double from, double to)
{
    std::array<double, 4> state {};
    auto sum = 0.0;
    long count = 0;
    const auto first = static_cast<std::size_t> (from * meter.baseRate());
    const auto last = static_cast<std::size_t> (to * meter.baseRate());
    for (std::size_t i = 0; i < last; ++i)
    {
        const auto p = meter.levelHoldStage().kWeightedPower (state, static_cast<double> (x[i]));
        if (i >= first)
        {
            sum += p;
            ++count;
        }
    }
    return 10.0 * std::log10 (sum / static_cast<double> (count));
}
} // namespace

TEST (LevelHold, NewPartAfterARelearnIsHeldQuickly)
{
    // 10 s of a riff at about -18 dB, then the same riff 10 dB down for good. The relearn
    // gives the new part its own makeup and the hold measures it afresh.
    for (const auto knob : { 35.0f, 100.0f })
    {
        SCOPED_TRACE (knob);
        const auto rate = 48000.0;
        auto e = makePreparedEngine (rate, knob);
        const auto loud = riff (rate, 10.0, 0.3);
        const auto quiet = riff (rate, 14.0, 0.3 * std::pow (10.0, -0.5));

        std::vector<std::vector<float>> first (1, loud);
        processInChunks (*e, first, 64);
        ASSERT_DOUBLE_EQ (e->partLevelStage().seconds(), 10.0);
        ASSERT_NEAR (e->partLevelStage().levelDb(), -18.0f, 3.0f);

        std::vector<std::vector<float>> second (1, quiet);
        auto relearnAt = -1.0;
        const auto length = static_cast<int> (quiet.size());
        for (auto offset = 0; offset < length; offset += 64)
        {
            float* channels[] = { second[0].data() };
            const auto before = e->partLevelStage().seconds();
            processAt (*e, channels, 1, offset, std::min (64, length - offset));
            if (relearnAt < 0.0 && e->partLevelStage().seconds() < before)
            {
                relearnAt = offset / rate;
                EXPECT_EQ (e->levelHoldStage().integrationTimeNow(), 0.4);
            }
        }
        ASSERT_GT (relearnAt, 3.0);
        ASSERT_LT (relearnAt, 7.0);
        EXPECT_NEAR (e->partLevelStage().levelDb(), -28.0f, 3.0f);

        const auto from = relearnAt + 3.0;
        const auto to = std::min (relearnAt + 8.0, 14.0);
        const auto held = loudness (*e, second[0], from, to) - loudness (*e, quiet, from, to);
        EXPECT_NEAR (held, 0.0, knob < 50.0f ? 0.6 : 1.0);
    }
}
