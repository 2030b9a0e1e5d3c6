#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vorl::engine;

namespace
{
double dbToPower (double db)
{
    return std::pow (10.0, db / 10.0);
}

// Feeds the part level stage a stereo signal of constant power (dB), sample by sample, and
// counts the new parts it reports.
struct Learner
{
    explicit Learner (double rate = 48000.0) : sampleRate (rate) { part.prepare (rate); }

    void play (double levelDb, double seconds)
    {
        const auto a = static_cast<float> (std::sqrt (dbToPower (levelDb)));
        playSamples (a, -a, static_cast<long> (std::lround (seconds * sampleRate)));
    }

    void playSamples (float left, float right, long count)
    {
        const float* channels[] = { &left, &right };
        for (long i = 0; i < count; ++i)
        {
            const auto event = part.learn (channels, 2, 0);
            newParts += event.newPart ? 1 : 0;
            moved = moved || event.levelMoved;
        }
    }

    // Plays until a new part begins or `seconds` pass; returns the seconds played.
    double playUntilNewPart (double levelDb, double seconds)
    {
        const auto window = 0.05;
        const auto before = newParts;
        for (auto t = 0.0; t < seconds; t += window)
        {
            play (levelDb, window);
            if (newParts > before)
                return t + window;
        }
        return seconds;
    }

    double sampleRate;
    PartLevel part;
    int newParts = 0;
    bool moved = false;
};
} // namespace

TEST (PartLevel, SilenceAndQuietPlayingTeachNothing)
{
    for (const auto levelDb : { -200.0, -60.5, -65.0 })
    {
        SCOPED_TRACE (levelDb);
        Learner l;
        l.play (levelDb, 3.0);
        EXPECT_EQ (l.part.seconds(), 0.0);
        EXPECT_EQ (l.part.levelDb(), -18.0f);
        EXPECT_EQ (l.part.recentPower(), 0.0);

        // Also once something is learned.
        l.play (-20.0, 1.0);
        const auto power = l.part.power();
        const auto seconds = l.part.seconds();
        const auto recent = l.part.recentPower();
        l.play (levelDb, 3.0);
        EXPECT_EQ (l.part.power(), power);
        EXPECT_EQ (l.part.seconds(), seconds);
        EXPECT_EQ (l.part.recentPower(), recent);
        EXPECT_EQ (l.part.changeEvidence(), 0.0);
    }
}

TEST (PartLevel, NonFiniteSamplesCountAsSilence)
{
    Learner l;
    l.play (-20.0, 0.02);
    l.playSamples (std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 10);
    const auto a = static_cast<float> (std::sqrt (dbToPower (-20.0)));
    l.playSamples (a, a, 2400 - 960 - 10);
    EXPECT_EQ (l.part.seconds(), 0.05);
    EXPECT_NEAR (l.part.power(), 0.01 * (2400.0 - 10.0) / 2400.0, 1e-9);
}

TEST (PartLevel, WindowsAverageIntoThePart)
{
    Learner l;
    l.play (-20.0, 0.05);   // the first window is taken outright
    EXPECT_NEAR (l.part.power(), 0.01, 1e-9);
    EXPECT_EQ (l.part.seconds(), 0.05);
    EXPECT_NEAR (l.part.levelDb(), -20.0f, 1e-4f);
    EXPECT_NEAR (l.part.recentPower(), 0.01, 1e-9);

    l.play (-30.0, 0.05);   // the second one with weight 1/2
    EXPECT_NEAR (l.part.power(), (0.01 + 0.001) / 2.0, 1e-9);
    EXPECT_DOUBLE_EQ (l.part.seconds(), 0.1);
    EXPECT_NEAR (l.part.recentPower(), 0.01 + 0.05 * (0.001 - 0.01), 1e-9);

    // More than 20 dB below the part: left out (a decaying note, a pause).
    const auto power = l.part.power();
    l.play (-48.0, 0.5);
    EXPECT_EQ (l.part.power(), power);
    EXPECT_DOUBLE_EQ (l.part.seconds(), 0.1);

    // After 10 s the average becomes exponential with weight 1/200 per window.
    l.play (-20.0, 10.0);
    EXPECT_DOUBLE_EQ (l.part.seconds(), 10.0);
    const auto settled = l.part.power();
    l.play (-10.0, 0.05);
    EXPECT_NEAR (l.part.power(), settled + (0.1 - settled) / 200.0, 1e-9 * settled);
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
        ASSERT_DOUBLE_EQ (l.part.seconds(), 10.0);
        ASSERT_EQ (l.newParts, 0);

        const auto played = l.playUntilNewPart (c.newLevelDb, c.playSeconds);
        if (c.relearns)
        {
            EXPECT_GE (played, c.earliest);
            EXPECT_LE (played, c.latest);
            // The relearning window is learned too: 0.05 + 0.05 s.
            EXPECT_DOUBLE_EQ (l.part.seconds(), 0.1);
            EXPECT_NEAR (l.part.levelDb(), c.newLevelDb, 1.0f);
            EXPECT_EQ (l.part.changeEvidence(), 0.0);
            EXPECT_EQ (l.newParts, 1);
        }
        else
        {
            EXPECT_EQ (played, c.playSeconds);
            EXPECT_DOUBLE_EQ (l.part.seconds(), 10.0);
            EXPECT_LT (l.part.changeEvidence(), 3.0);
            EXPECT_EQ (l.newParts, 0);
        }
        if (c.playSeconds == 3.0)
        {
            // Back at the part's level the evidence decays again.
            const auto evidence = l.part.changeEvidence();
            EXPECT_GT (evidence, 0.0);
            l.play (-18.0, 1.0);
            EXPECT_LT (l.part.changeEvidence(), evidence);
        }
    }

    // Steady at -10 dB: the average itself rises to about -11.6 dB after 10 s.
    Learner l;
    l.play (-18.0, 10.0);
    l.play (-10.0, 10.0);
    EXPECT_NEAR (l.part.levelDb(), -11.6f, 0.1f);
}

// The engine, learning through its part level stage: a constant-power stereo signal.
void learnOn (SignalChain& e, double levelDb, double seconds)
{
    const auto a = static_cast<float> (std::sqrt (dbToPower (levelDb)));
    const auto count = static_cast<std::size_t> (std::lround (seconds * e.baseRate()));
    std::vector<std::vector<float>> channels { std::vector<float> (count, a), std::vector<float> (count, -a) };
    processInChunks (e, channels, 64);
}

TEST (PartLevel, AppliedLevelGlidesAndRefreshesTheMakeup)
{
    auto engine = makePreparedEngine (48000.0, 35.0f);
    auto& e = *engine;
    const auto original = e.levelHoldStage().points();

    learnOn (e, -26.0, 0.05);
    ASSERT_NEAR (e.partLevelStage().levelDb(), -26.0f, 1e-4f);
    // 0.5 s time constant: after 0.5 s about 63 % of the way.
    learnOn (e, -200.0, 0.5);
    const auto applied = e.partLevelStage().appliedLevelDb();
    EXPECT_NEAR (applied, -18.0f - 8.0f * (1.0f - std::exp (-1.0f)), 0.05f);
    // The makeup refreshed in the audio loop equals the knob mapping's at that level.
    {
        auto mapped = makePreparedEngine (48000.0, 35.0f);
        mapped->restorePartLevel (applied, 1.0);
        EXPECT_EQ (e.settings().makeupDb, mapped->settings().makeupDb);
        EXPECT_EQ (e.settings().levelCorrectionDb, mapped->settings().levelCorrectionDb);
    }

    learnOn (e, -200.0, 10.0);
    EXPECT_EQ (e.partLevelStage().appliedLevelDb(), e.partLevelStage().levelDb());

    // Every point's makeup equals a fresh mapping at the new level; the shift records the change.
    for (std::size_t i = 0; i < SignalChain::tablePointCount; ++i)
    {
        SCOPED_TRACE (i);
        SignalChain::SimPoint fresh;
        KnobMapping::mapSimPoint (fresh, SignalChain::simKnobValues[i], e.partLevelStage().appliedLevelDb(), e.baseRate());
        const auto& point = e.levelHoldStage().points()[i];
        EXPECT_EQ (point.totalMakeupDb, fresh.totalMakeupDb);
        const auto shiftDb = e.levelHoldStage().models().makeupShiftDb[i];
        EXPECT_NEAR (shiftDb, fresh.totalMakeupDb - original[i].totalMakeupDb, 1e-9);
        EXPECT_NEAR (e.levelHoldStage().models().makeupShiftPower[i], std::pow (10.0, -shiftDb / 10.0), 1e-12);
    }
}

TEST (PartLevel, RefreshAgreesWithTheMappingBeyondTheTable)
{
    // The table lookup is clamped to -36..-6 dB, the makeup term is not.
    for (const auto level : { -3.0f, 4.5f, -40.0f, -12.25f })
    {
        SCOPED_TRACE (level);
        auto e = makePreparedEngine (48000.0);
        e->restorePartLevel (level, 1.0);
        for (std::size_t i = 0; i < SignalChain::tablePointCount; ++i)
        {
            SignalChain::SimPoint fresh;
            KnobMapping::mapSimPoint (fresh, SignalChain::simKnobValues[i], e->partLevelStage().appliedLevelDb(), e->baseRate());
            EXPECT_EQ (e->levelHoldStage().points()[i].totalMakeupDb, fresh.totalMakeupDb) << i;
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
        l.play (-30.0, 0.02);   // an open window, kept by the restore

        EXPECT_EQ (l.part.restore (c.levelDb, c.seconds), c.applied);
        if (! c.applied)
        {
            EXPECT_EQ (l.part.levelDb(), -18.0f);
            EXPECT_EQ (l.part.seconds(), 0.0);
            continue;
        }
        EXPECT_EQ (l.part.levelDb(), c.expectedDb);
        EXPECT_EQ (l.part.appliedLevelDb(), c.expectedDb);
        EXPECT_EQ (l.part.seconds(), c.expectedSeconds);
        EXPECT_NEAR (l.part.power(), dbToPower (static_cast<double> (c.expectedDb)), 1e-12 * l.part.power());

        // The open window closes where it would have: 0.03 s on, its -30 dB start in it.
        l.play (c.expectedDb, 0.0299);
        EXPECT_EQ (l.part.recentPower(), 0.0);
        l.play (c.expectedDb, 0.0002);
        EXPECT_GT (l.part.recentPower(), 0.0);
    }

    // Through the engine: a refused level leaves the makeup; a taken one maps the points.
    auto e = makePreparedEngine (48000.0);
    const auto makeupBefore = e->settings().makeupDb;
    e->restorePartLevel (nan, 4.0);
    EXPECT_EQ (e->settings().makeupDb, makeupBefore);
    e->restorePartLevel (-27.0f, 4.0);
    EXPECT_NE (e->settings().makeupDb, makeupBefore);
    SignalChain::SimPoint fresh;
    KnobMapping::mapSimPoint (fresh, 80.0f, e->partLevelStage().appliedLevelDb(), e->baseRate());
    EXPECT_EQ (e->levelHoldStage().points()[10].totalMakeupDb, fresh.totalMakeupDb);
}

// A mono track and a stereo track with two equal channels are the same playing: the same part
// level and the same output, through the whole engine.
TEST (PartLevel, MonoAndEqualStereoLearnTheSameLevel)
{
    constexpr auto rate = 48000.0;
    const auto length = static_cast<std::size_t> (2.0 * rate);
    std::vector<float> tone (length);
    for (std::size_t i = 0; i < length; ++i)
        tone[i] = static_cast<float> (0.2 * std::sin (0.02 * static_cast<double> (i)) * (i % 24000 < 18000 ? 1.0 : 0.1));

    auto mono = makePreparedEngine (rate, 35.0f);
    auto stereo = makePreparedEngine (rate, 35.0f);
    std::vector<std::vector<float>> one { tone };
    std::vector<std::vector<float>> two { tone, tone };
    processInChunks (*mono, one, 64);
    processInChunks (*stereo, two, 64);

    ASSERT_GT (mono->partLevelStage().seconds(), 1.0);
    EXPECT_EQ (mono->partLevelStage().levelDb(), stereo->partLevelStage().levelDb());
    EXPECT_NEAR (mono->partLevelStage().levelDb(), -17.5f, 1.5f);   // the loud part of the tone, -17 dB
    EXPECT_EQ (one[0], two[0]);
    EXPECT_EQ (two[0], two[1]);
}
