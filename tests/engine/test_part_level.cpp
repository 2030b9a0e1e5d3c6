#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
double dbToPower (double db)
{
    return std::pow (10.0, db / 10.0);
}

// Feeds learnSample a stereo signal of constant power (dB), sample by sample.
struct Learner
{
    explicit Learner (double rate = 48000.0) : engine (makePreparedEngine (rate)) {}

    void play (double levelDb, double seconds)
    {
        const auto a = static_cast<float> (std::sqrt (dbToPower (levelDb)));
        playSamples (a, -a, static_cast<long> (std::lround (seconds * engine->sampleRate)));
    }

    void playSamples (float left, float right, long count)
    {
        const float* channels[] = { &left, &right };
        for (long i = 0; i < count; ++i)
            engine->learnSample (channels, 2, 0);
    }

    // Plays until the part relearns or `seconds` pass; returns the seconds played.
    double playUntilRelearn (double levelDb, double seconds)
    {
        const auto window = 0.05;
        for (auto t = 0.0; t < seconds; t += window)
        {
            const auto before = engine->partSeconds;
            play (levelDb, window);
            if (engine->partSeconds < before)
                return t + window;
        }
        return seconds;
    }

    std::unique_ptr<CompressorEngine> engine;
};
} // namespace

TEST (PartLevel, SilenceAndQuietPlayingTeachNothing)
{
    for (const auto levelDb : { -200.0, -60.5, -65.0 })
    {
        SCOPED_TRACE (levelDb);
        Learner l;
        l.play (levelDb, 3.0);
        EXPECT_EQ (l.engine->partSeconds, 0.0);
        EXPECT_EQ (l.engine->partLevelDb, -18.0f);
        EXPECT_EQ (l.engine->recentPower, 0.0);

        // Also once something is learned.
        l.play (-20.0, 1.0);
        const auto power = l.engine->partPower;
        const auto seconds = l.engine->partSeconds;
        const auto recent = l.engine->recentPower;
        l.play (levelDb, 3.0);
        EXPECT_EQ (l.engine->partPower, power);
        EXPECT_EQ (l.engine->partSeconds, seconds);
        EXPECT_EQ (l.engine->recentPower, recent);
        EXPECT_EQ (l.engine->changeEvidence, 0.0);
    }
}

TEST (PartLevel, NonFiniteSamplesCountAsSilence)
{
    Learner l;
    l.play (-20.0, 0.02);
    l.playSamples (std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 10);
    const auto a = static_cast<float> (std::sqrt (dbToPower (-20.0)));
    l.playSamples (a, a, 2400 - 960 - 10);
    EXPECT_EQ (l.engine->partSeconds, 0.05);
    EXPECT_NEAR (l.engine->partPower, 0.01 * (2400.0 - 10.0) / 2400.0, 1e-9);
}

TEST (PartLevel, WindowsAverageIntoThePart)
{
    Learner l;
    l.play (-20.0, 0.05);   // the first window is taken outright
    EXPECT_EQ (l.engine->windowCount, 0);
    EXPECT_NEAR (l.engine->partPower, 0.01, 1e-9);
    EXPECT_EQ (l.engine->partSeconds, 0.05);
    EXPECT_NEAR (l.engine->partLevelDb, -20.0f, 1e-4f);
    EXPECT_NEAR (l.engine->recentPower, 0.01, 1e-9);

    l.play (-30.0, 0.05);   // the second one with weight 1/2
    EXPECT_NEAR (l.engine->partPower, (0.01 + 0.001) / 2.0, 1e-9);
    EXPECT_DOUBLE_EQ (l.engine->partSeconds, 0.1);
    EXPECT_NEAR (l.engine->recentPower, 0.01 + 0.05 * (0.001 - 0.01), 1e-9);

    // More than 20 dB below the part: left out (a decaying note, a pause).
    const auto power = l.engine->partPower;
    l.play (-48.0, 0.5);
    EXPECT_EQ (l.engine->partPower, power);
    EXPECT_DOUBLE_EQ (l.engine->partSeconds, 0.1);

    // After 10 s the average becomes exponential with weight 1/200 per window.
    l.play (-20.0, 10.0);
    EXPECT_DOUBLE_EQ (l.engine->partSeconds, 10.0);
    const auto settled = l.engine->partPower;
    l.play (-10.0, 0.05);
    EXPECT_NEAR (l.engine->partPower, settled + (0.1 - settled) / 200.0, 1e-9 * settled);
}

TEST (PartLevel, RelearnsOnlyAfterALastingChange)
{
    struct Case
    {
        const char* name;
        double newLevelDb, playSeconds;
        bool relearns;
        double earliest, latest;
    };
    const Case cases[] = {
        { "10 dB down for good", -28.0, 10.0, true, 4.0, 6.0 },
        { "8 dB up", -10.0, 20.0, false, 0.0, 0.0 },
        { "20 dB up", 2.0, 20.0, false, 0.0, 0.0 },
        { "3 s dip of 10 dB", -28.0, 3.0, false, 0.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Learner l;
        l.play (-18.0, 10.0);
        ASSERT_DOUBLE_EQ (l.engine->partSeconds, 10.0);
        l.engine->integrationTime = 8.0;
        l.engine->integrationSettleCount = 5;

        const auto played = l.playUntilRelearn (c.newLevelDb, c.playSeconds);
        if (c.relearns)
        {
            EXPECT_GE (played, c.earliest);
            EXPECT_LE (played, c.latest);
            // The relearning window is learned too: 0.05 + 0.05 s.
            EXPECT_DOUBLE_EQ (l.engine->partSeconds, 0.1);
            EXPECT_NEAR (l.engine->partLevelDb, c.newLevelDb, 1.0f);
            EXPECT_EQ (l.engine->changeEvidence, 0.0);
            // The hold measures the new part afresh.
            EXPECT_EQ (l.engine->integrationTime, 0.4);
            EXPECT_EQ (l.engine->integrationSettleCount, 0);
        }
        else
        {
            EXPECT_EQ (played, c.playSeconds);
            EXPECT_DOUBLE_EQ (l.engine->partSeconds, 10.0);
            EXPECT_LT (l.engine->changeEvidence, 3.0);
            EXPECT_EQ (l.engine->integrationTime, 8.0);
        }
        if (c.playSeconds == 3.0)
        {
            // Back at the part's level the evidence decays again.
            const auto evidence = l.engine->changeEvidence;
            EXPECT_GT (evidence, 0.0);
            l.play (-18.0, 1.0);
            EXPECT_LT (l.engine->changeEvidence, evidence);
        }
    }

    // Steady at -10 dB: the average itself rises to about -11.6 dB after 10 s.
    Learner l;
    l.play (-18.0, 10.0);
    l.play (-10.0, 10.0);
    EXPECT_NEAR (l.engine->partLevelDb, -11.6f, 0.1f);
}

TEST (PartLevel, AppliedLevelGlidesAndRefreshesTheMakeup)
{
    Learner l;
    auto& e = *l.engine;
    e.knobTarget = e.knobValue = 35.0f;
    e.mapKnob (nullptr);
    const auto original = e.simPoints;

    l.play (-26.0, 0.05);
    ASSERT_NEAR (e.partLevelDb, -26.0f, 1e-4f);
    // 0.5 s time constant: after 0.5 s about 63 % of the way.
    l.play (-200.0, 0.5);
    EXPECT_NEAR (e.partLevelDbApplied, -18.0f - 8.0f * (1.0f - std::exp (-1.0f)), 0.05f);
    EXPECT_EQ (e.makeupDb, std::max (0.0f, e.partLevelDbApplied - e.thresholdDb) * e.slope + e.levelCorrectionDb);
    EXPECT_EQ (e.levelCorrectionDb, CompressorEngine::levelCorrection (35.0f, e.partLevelDbApplied));

    l.play (-200.0, 10.0);
    EXPECT_EQ (e.partLevelDbApplied, e.partLevelDb);

    // Every point's makeup equals a fresh mapping at the new level; the shift records the change.
    for (std::size_t i = 0; i < CompressorEngine::tablePointCount; ++i)
    {
        SCOPED_TRACE (i);
        CompressorEngine::SimPoint fresh;
        e.mapSimPoint (fresh, CompressorEngine::simKnobValues[i]);
        const auto& point = e.simPoints[i];
        EXPECT_EQ (point.totalMakeupDb, fresh.totalMakeupDb);
        const auto shiftDb = e.modelLanes.makeupShiftDb[i];
        EXPECT_NEAR (shiftDb, fresh.totalMakeupDb - original[i].totalMakeupDb, 1e-9);
        EXPECT_NEAR (e.modelLanes.makeupShiftPower[i], std::pow (10.0, -shiftDb / 10.0), 1e-12);
    }
}

TEST (PartLevel, RefreshAgreesWithTheMappingBeyondTheTable)
{
    // The table lookup is clamped to -36..-6 dB, the makeup term is not.
    auto e = makePreparedEngine (48000.0);
    for (const auto level : { -3.0f, 4.5f, -40.0f, -12.25f })
    {
        SCOPED_TRACE (level);
        e->partLevelDbApplied = level;
        e->refreshSimPointMakeup();
        for (std::size_t i = 0; i < CompressorEngine::tablePointCount; ++i)
        {
            CompressorEngine::SimPoint fresh;
            e->mapSimPoint (fresh, CompressorEngine::simKnobValues[i]);
            EXPECT_EQ (e->simPoints[i].totalMakeupDb, fresh.totalMakeupDb) << i;
        }
    }
}

TEST (PartLevel, RestoredLevel)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float levelDb;
        double seconds;
        bool applied;
        float expectedDb;
        double expectedSeconds;
    };
    const Case cases[] = {
        { -21.5f, 4.0, true, -21.5f, 4.0 },
        { -95.0f, 4.0, true, -80.0f, 4.0 },
        { 7.5f, 4.0, true, 6.0f, 4.0 },
        { -20.0f, 60.0, true, -20.0f, 10.0 },
        { nan, 4.0, false, 0.0f, 0.0 },
        { std::numeric_limits<float>::infinity(), 4.0, false, 0.0f, 0.0 },
        { -20.0f, 0.0, false, 0.0f, 0.0 },
        { -20.0f, -1.0, false, 0.0f, 0.0 },
        { -20.0f, std::numeric_limits<double>::quiet_NaN(), false, 0.0f, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.levelDb << " dB, " << c.seconds << " s");
        Learner l;
        auto& e = *l.engine;
        l.play (-30.0, 0.02);   // an open window, kept by the restore
        const auto windowSum = e.windowSum;
        const auto makeupBefore = e.makeupDb;

        e.applyRestoredPartLevel (c.levelDb, c.seconds);
        if (! c.applied)
        {
            EXPECT_EQ (e.partLevelDb, -18.0f);
            EXPECT_EQ (e.partSeconds, 0.0);
            EXPECT_EQ (e.makeupDb, makeupBefore);
            continue;
        }
        EXPECT_EQ (e.partLevelDb, c.expectedDb);
        EXPECT_EQ (e.partLevelDbApplied, c.expectedDb);
        EXPECT_EQ (e.partSeconds, c.expectedSeconds);
        EXPECT_NEAR (e.partPower, dbToPower (static_cast<double> (c.expectedDb)), 1e-12 * e.partPower);
        EXPECT_EQ (e.windowSum, windowSum);
        EXPECT_EQ (e.makeupDb, std::max (0.0f, c.expectedDb - e.thresholdDb) * e.slope
                                   + CompressorEngine::levelCorrection (e.knobValue, c.expectedDb));
        CompressorEngine::SimPoint fresh;
        e.mapSimPoint (fresh, 80.0f);
        EXPECT_EQ (e.simPoints[10].totalMakeupDb, fresh.totalMakeupDb);
    }
}
