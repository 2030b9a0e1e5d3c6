#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vorl::engine;

namespace
{
// Time constant in seconds of a one-pole coefficient c at the given period.
double timeConstant (double c, double period)
{
    return -period / std::log1p (-c);
}

// The knob at rest at `knob` through the door: reset stops the glide at the target.
void restKnob (SignalChain& e, float knob)
{
    e.setKnob (knob);
    e.reset();
}

// One steady 1 kHz sine, processed one base sample at a time so every step can be observed.
struct SineDriver
{
    explicit SineDriver (SignalChain& engineIn, float amplitudeIn) : engine (engineIn), amplitude (amplitudeIn) {}

    void step()
    {
        auto x = amplitude * static_cast<float> (std::sin (2.0 * 3.141592653589793 * 1000.0 * index / engine.baseRate()));
        float* channels[] = { &x };
        processAt (engine, channels, 1, 0, 1);
        ++index;
    }

    void run (double seconds)
    {
        for (auto i = 0; i < static_cast<int> (seconds * engine.baseRate()); ++i)
            step();
    }

    SignalChain& engine;
    float amplitude;
    long index = 0;
};
} // namespace

TEST (KnobMapping, WorkedExamples)
{
    struct Case
    {
        float knob;
        float thresholdDb, slope, driveDb;
        double trim, detectorMicroseconds, attackMs, releaseMs;
    };
    const Case cases[] = {
        { 0.0f, -6.0f, 0.75f, 0.0f, 1.0, 1700.0, 23.5, 10.0 },
        { 35.0f, -23.5f, 0.8958333f, 0.0f, 1.0, 1700.0, 23.5, 10.0 },
        { 60.0f, -36.0f, 1.0f, 0.0f, 1.0, 1700.0, 23.5, 10.0 },
        { 80.0f, -36.0f, 1.5f, 9.0f, 0.35481, 583.09, 8.0605, 3.4300 },
        { 100.0f, -36.0f, 2.0f, 18.0f, 0.12589, 200.0, 2.7647, 1.1765 },
    };
    auto e = makePreparedEngine (48000.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.knob);
        restKnob (*e, c.knob);
        EXPECT_EQ (e->settings().thresholdDb, c.thresholdDb);
        EXPECT_NEAR (e->settings().slope, c.slope, 1e-6f);
        EXPECT_NEAR (e->settings().driveDb, c.driveDb, 1e-5f);
        EXPECT_NEAR (e->settings().outputTrim, c.trim, 1e-5);
        EXPECT_NEAR (e->settings().detectorTimeScale, c.detectorMicroseconds, 0.01);
        EXPECT_NEAR (timeConstant (e->settings().attackCoefficient, e->oversampledPeriodSeconds()) * 1e3, c.attackMs, 1e-3);
        EXPECT_NEAR (e->settings().releaseTime * 1e3, c.releaseMs, 1e-3);
        EXPECT_NEAR (e->settings().releaseGrowth, 1.0 - std::clamp ((static_cast<double> (c.knob) - 60.0) / 40.0, 0.0, 1.0), 1e-7);
        EXPECT_NEAR (e->settings().outputTrim, std::pow (10.0, -static_cast<double> (e->settings().driveDb) / 20.0), 1e-12);
    }
}

TEST (KnobMapping, RegimesMeetAtSixty)
{
    EXPECT_EQ (KnobMapping::slopeFor (60.0f), 1.0f);
    EXPECT_NEAR (KnobMapping::slopeFor (60.001f), 1.0f, 1e-4f);
    EXPECT_NEAR (KnobMapping::slopeFor (59.999f), 1.0f, 1e-5f);
    EXPECT_EQ (KnobMapping::thresholdFor (60.0f), KnobMapping::thresholdFor (80.0f));
    // Out-of-range knobs are clamped.
    EXPECT_EQ (KnobMapping::thresholdFor (-5.0f), -6.0f);
    EXPECT_EQ (KnobMapping::slopeFor (-5.0f), 0.75f);
    EXPECT_EQ (KnobMapping::slopeFor (150.0f), 2.0f);
}

TEST (KnobMapping, LevelCorrectionTable)
{
    struct Case
    {
        float knob, partLevelDb, expected;
    };
    const Case cases[] = {
        { 35.0f, -18.0f, 3.725f },                  // row 2 with fraction 1, column 3 with fraction 0.5
        { 100.0f, -18.0f, -4.24f },                 // column 9 with fraction 1: the last column
        { 95.0f, -18.0f, (-2.27f - 4.24f) / 2.0f }, // column 9 with fraction 0.5
        { 60.0f, -40.0f, 3.49f },                   // below the table: the -36 row
        { 60.0f, -36.0f, 3.49f },
        { 90.0f, -3.0f, 5.0f },                     // above the table: the -6 row
        { 30.0f, -21.0f, (0.69f + 3.39f) / 2.0f },  // between two rows
        { 0.0f, -9.0f, (-0.01f + 2.78f) / 2.0f },
        { -10.0f, -6.0f, 2.78f },
        { 130.0f, -12.0f, 3.63f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (KnobMapping::levelCorrection (c.knob, c.partLevelDb), c.expected, 2e-6f)
            << "knob " << c.knob << ", part level " << c.partLevelDb;
}

// The makeup from the design: the part's overshoot above the threshold times the slope, plus
// the table's correction at the knob and the part level (the level clamped to -36 .. -6 dB
// for the table only).
TEST (KnobMapping, MakeupForThePartLevel)
{
    struct Case
    {
        float knob, partLevelDb, correctionDb, makeupDb;
    };
    const Case cases[] = {
        { 35.0f, -18.0f, 3.725f, 5.5f * 0.8958333f + 3.725f },   // threshold -23.5, slope 0.896
        { 35.0f, -30.0f, 0.12f, 0.12f },                         // below the threshold: the correction alone
        { 60.0f, -18.0f, 4.47f, 18.0f + 4.47f },                 // threshold -36, slope 1
        { 100.0f, -18.0f, -4.24f, 36.0f - 4.24f },               // slope 2
        { 0.0f, -18.0f, 0.0f, 0.0f },                            // below the -6 dB threshold
        { 0.0f, -3.0f, 2.78f, 3.0f * 0.75f + 2.78f },            // above it; the table at -6
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "knob " << c.knob << ", part level " << c.partLevelDb);
        auto e = makePreparedEngine (48000.0, c.knob);
        e->restorePartLevel (c.partLevelDb, 1.0);
        EXPECT_NEAR (e->settings().levelCorrectionDb, c.correctionDb, 2e-6f);
        EXPECT_NEAR (e->settings().makeupDb, c.makeupDb, 1e-5f);
    }
}

TEST (KnobMapping, SimulatedPointsMatchTheLiveMapping)
{
    auto e = makePreparedEngine (44100.0);
    for (const auto level : { -18.0f, -27.5f, -3.0f })
    {
        e->restorePartLevel (level, 1.0);
        for (const auto knob : { 0.0f, 35.0f, 60.0f, 62.5f, 80.0f, 100.0f })
        {
            SCOPED_TRACE (testing::Message() << "knob " << knob << ", part level " << level);
            restKnob (*e, knob);
            SignalChain::SimPoint point;
            KnobMapping::mapSimPoint (point, knob, e->partLevelStage().appliedLevelDb(), e->baseRate());
            EXPECT_EQ (point.thresholdDb, static_cast<double> (e->settings().thresholdDb));
            EXPECT_EQ (point.slope, static_cast<double> (e->settings().slope));
            EXPECT_EQ (point.totalMakeupDb, static_cast<double> (e->settings().makeupDb + e->settings().driveDb));
            EXPECT_EQ (point.outputTrim, e->settings().outputTrim);
            EXPECT_EQ (point.detectorTimeScale, e->settings().detectorTimeScale);
            EXPECT_EQ (point.releaseGrowth, e->settings().releaseGrowth);
            const auto period = 1.0 / e->baseRate();
            EXPECT_NEAR (timeConstant (point.attackCoefficient, period),
                         timeConstant (e->settings().attackCoefficient, e->oversampledPeriodSeconds()), 1e-9);
            EXPECT_NEAR (period / point.releaseStep, e->settings().releaseTime, 1e-15);
            EXPECT_EQ (point.refreshSlope, e->settings().slope);
            EXPECT_EQ (point.refreshThresholdDb, e->settings().thresholdDb);
            EXPECT_EQ (point.refreshDriveDb, e->settings().driveDb);
            EXPECT_EQ (point.column, std::min (9, static_cast<int> (knob / 10.0f)));
        }
    }
    // Prepared points: only point 0 and the points above 60 run their own detector.
    for (std::size_t i = 0; i < SignalChain::tablePointCount; ++i)
        EXPECT_EQ (e->levelHoldStage().points()[i].distinctDetector, i == 0 || SignalChain::simKnobValues[i] > 60.0f) << i;
}

TEST (KnobMapping, RisingThresholdLowersTheHeldReductionAtOnce)
{
    // A loud sine holds the reduction; the knob then glides through the door. Each base sample
    // whose threshold rose lowers the reduction by that rise at once, so the reduction keeps
    // following the detected level; a falling threshold leaves it to the attack, which lags
    // behind by less than the fall.
    const struct
    {
        float from, to;
        double rises;   // the sum of the samples' threshold rises, dB
        double lag;     // the most the reduction may stray from the level above the threshold
    } cases[] = { { 40.0f, 20.0f, 10.0, 0.2 }, { 40.0f, 45.0f, 0.0, 2.5 }, { 60.0f, 30.0f, 15.0, 0.2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.from << " -> " << c.to);
        auto e = makePreparedEngine (48000.0, c.from);
        SineDriver drive (*e, 0.5f);
        drive.run (1.0);
        const auto levelAbove = [&] { return e->gainStage().reductionStateNow() + static_cast<double> (e->settings().thresholdDb); };
        const auto level = levelAbove();   // the level the detector sees
        ASSERT_GT (e->gainStage().reductionStateNow(), 15.0);

        e->setKnob (c.to);
        auto worst = 0.0;
        auto rises = 0.0;
        while (e->knobGlideStage().moving())
        {
            drive.step();
            rises += e->snapshot (0).thresholdRise;
            worst = std::max (worst, std::abs (levelAbove() - level));
        }
        EXPECT_NEAR (rises, c.rises, 1e-5);
        EXPECT_LT (worst, c.lag);
        EXPECT_EQ (e->settings().thresholdDb, KnobMapping::thresholdFor (c.to));
    }
}

TEST (KnobMapping, RisingThresholdNeverTakesTheReductionBelowZero)
{
    // The knob down to 0 under a sine that ends below the -6 dB threshold: the rises take the
    // held reduction down to 0, never past it.
    auto e = makePreparedEngine (48000.0, 60.0f);
    SineDriver drive (*e, 0.5f);
    drive.run (0.5);
    ASSERT_GT (e->gainStage().reductionStateNow(), 15.0);
    e->setKnob (0.0f);
    auto lowest = 0.0;
    while (e->knobGlideStage().moving())
    {
        drive.step();
        lowest = std::min (lowest, e->gainStage().reductionStateNow());
    }
    EXPECT_EQ (lowest, 0.0);
    EXPECT_LT (e->gainStage().reductionStateNow(), 1e-3);
}

TEST (KnobMapping, GlideArrivesExactlyAtEveryRate)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0, 176400.0, 192000.0 })
    {
        for (const auto target : { 100.0f, 0.0f, 64.5f })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, target " << target);
            auto e = makePreparedEngine (rate, 35.0f);
            e->setKnob (target);
            std::vector<std::vector<float>> x (1, std::vector<float> (static_cast<std::size_t> (rate / 2.0), 0.0f));
            processInChunks (*e, x, 64);
            EXPECT_EQ (e->knob(), target);
            EXPECT_EQ (e->settings().thresholdDb, KnobMapping::thresholdFor (target));
            EXPECT_EQ (e->settings().slope, KnobMapping::slopeFor (target));
        }
    }
}
