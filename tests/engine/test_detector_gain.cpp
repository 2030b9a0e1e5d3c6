#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// Drives the detector and gain computer directly at the 4x rate with the live settings of
// one knob position in every snapshot.
struct GainRig
{
    explicit GainRig (float knob, double rate = 48000.0) : engine (makePreparedEngine (rate, knob))
    {
        for (auto& s : engine->snapshots)
        {
            s.thresholdDb = static_cast<double> (engine->thresholdDb);
            s.slope = static_cast<double> (engine->slope);
            s.detectorTimeScale = engine->detectorTimeScale;
            s.attackCoefficient = engine->attackCoefficient;
            s.releaseTime = engine->releaseTime;
            s.releaseGrowth = engine->releaseGrowth;
            s.makeupDb = static_cast<double> (engine->makeupDb);
            s.driveDb = static_cast<double> (engine->driveDb);
            s.outputTrim = engine->outputTrim;
            s.thresholdRise = 0.0;
        }
    }

    double threshold() const { return engine->snapshots[0].thresholdDb; }

    // Runs the gain computer on a constant level (dB) and mono signal for `seconds`; returns
    // the last gain in dB.
    double runLevel (double levelDb, double seconds, double mono = 0.0)
    {
        std::vector<double> level (256, levelDb), x (256, mono);
        // Whole base samples: four 4x samples each.
        auto left = 4 * std::lround (seconds * engine->sampleRate);
        while (left > 0)
        {
            const auto count = static_cast<int> (std::min (256L, left));
            engine->computeGain (level.data(), x.data(), count, gain.data());
            left -= count;
        }
        return gain[0];
    }

    double runBlocks (const std::vector<double>& level, const std::vector<double>& mono, long blocks)
    {
        for (long b = 0; b < blocks; ++b)
            engine->computeGain (level.data(), mono.data(), 256, gain.data());
        return gain[255];
    }

    std::unique_ptr<CompressorEngine> engine;
    std::array<double, 256> gain {};
};

// 1-pole time constant, in seconds, of a decay from a to b over `seconds`.
double decayTimeConstant (double a, double b, double seconds)
{
    return seconds / std::log (a / b);
}
} // namespace

TEST (DetectorAndGain, SteadyOvershootTimesTheSlope)
{
    const struct
    {
        float knob;
        double reduction;
    } cases[] = { { 0.0f, 7.5 }, { 60.0f, 10.0 }, { 100.0f, 20.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.knob);
        GainRig rig (c.knob);
        const auto gainDb = rig.runLevel (rig.threshold() + 10.0, 3.0);
        EXPECT_NEAR (rig.engine->gain.reductionStateNow(), 10.0, 1e-6);
        EXPECT_NEAR (rig.engine->gain.gainReductionNow(), c.reduction, 1e-6);
        const auto& s = rig.engine->snapshots[0];
        EXPECT_NEAR (gainDb, s.makeupDb - c.reduction + s.driveDb, 1e-6);
        EXPECT_NEAR (rig.engine->gain.blockPeakReductionDb(), static_cast<float> (c.reduction), 1e-4f);
        EXPECT_GT (rig.engine->gain.activityNow(), 0.9);
    }
}

TEST (DetectorAndGain, SilenceFromReset)
{
    for (const auto knob : { 0.0f, 35.0f, 100.0f })
    {
        SCOPED_TRACE (knob);
        GainRig rig (knob);
        std::vector<double> zeros (256, 0.0), meanSquares (256, 1.0), level (256);
        auto detector = rig.engine->detector;   // as the preparation left it
        for (auto j = 0; j < 256; ++j)
            meanSquares[static_cast<std::size_t> (j)] = detector.step (0.0, rig.engine->detectorTimeScale);
        EXPECT_EQ (meanSquares, zeros);
        for (auto j = 0; j < 256; ++j)
            level[static_cast<std::size_t> (j)] = 10.0 * std::log10 (std::max (1e-20, meanSquares[static_cast<std::size_t> (j)]));
        const auto gainDb = rig.runBlocks (level, zeros, 100);
        const auto& s = rig.engine->snapshots[0];
        EXPECT_EQ (gainDb, s.makeupDb + s.driveDb);
        EXPECT_EQ (rig.engine->gain.peakEnvelopeDbNow(), -200.0);
        EXPECT_EQ (rig.engine->gain.reductionStateNow(), 0.0);
        EXPECT_EQ (rig.engine->gain.blockPeakReductionDb(), 0.0f);
    }
}

TEST (DetectorAndGain, DetectorAveragingTimeAdapts)
{
    // Rising: 1.7 ms (0.2 ms at 100); holding or falling: 18.7 ms (2.2 ms at 100).
    const struct
    {
        float knob;
        double rising, falling;
    } cases[] = { { 0.0f, 1.7e-3, 18.7e-3 }, { 60.0f, 1.7e-3, 18.7e-3 }, { 100.0f, 0.2e-3, 2.2e-3 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.knob);
        // The detector stage on its own, at the knob's time scale and the 4x period of 48 kHz.
        const auto timeScale = makePreparedEngine (48000.0, c.knob)->detectorTimeScale;
        const auto t4 = 1.0 / (4.0 * 48000.0);
        Detector detector;
        detector.prepare (t4, RateConstants::forPeriod (t4));

        // From 0 the ratio is 0: the shortest averaging.
        EXPECT_NEAR (detector.step (1.0, timeScale), t4 / (t4 + c.rising), 1e-12);
        for (auto j = 0; j < 3000 * 256; ++j)
            detector.step (1.0, timeScale);
        EXPECT_NEAR (detector.meanSquareNow(), 1.0, 1e-9);
        // Steady, then falling: the ratio is 1.
        EXPECT_NEAR (detector.step (0.0, timeScale), c.falling / (t4 + c.falling), 1e-6);
    }
}

TEST (DetectorAndGain, ReleaseStretchesWithActivity)
{
    // Overshoot 10 dB for `loudSeconds`, then silence: the release's time constant measured
    // over `decaySeconds`.
    struct Case
    {
        const char* name;
        float knob;
        double loudSeconds, decaySeconds, timeConstant, tolerance;
    };
    const Case cases[] = {
        { "after a long loud passage at 60, near 3.3 s", 60.0f, 20.0, 0.01, 3.3, 0.15 },
        { "after a short burst at 60, near 10 ms", 60.0f, 0.004, 0.01, 0.01, 0.0005 },
        { "at 100 no stretch: 1.18 ms whatever the activity", 100.0f, 20.0, 0.002, 0.01 * 2.0 / 17.0, 2e-5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GainRig rig (c.knob);
        rig.runLevel (rig.threshold() + 10.0, c.loudSeconds);
        const auto before = rig.engine->gain.reductionStateNow();
        ASSERT_GT (before, 1.0);
        rig.runLevel (-200.0, c.decaySeconds);
        EXPECT_NEAR (decayTimeConstant (before, rig.engine->gain.reductionStateNow(), c.decaySeconds), c.timeConstant,
                     c.tolerance);
    }
}

TEST (DetectorAndGain, PeakPathAlone)
{
    // Peaks 20 dB above the threshold, mean square below it: the peak path takes 4 dB.
    GainRig rig (60.0f);
    const auto peak = std::pow (10.0, (rig.threshold() + 20.0) / 20.0);
    std::vector<double> level (256, rig.threshold() - 20.0), mono (256, 0.0);
    mono[103] = peak;   // the last 4x sample of a base sample, where the block peak is taken
    mono[228] = -0.5 * peak;
    rig.runBlocks (level, mono, 200);
    rig.engine->gain.startBlock();
    rig.runBlocks (level, mono, 1);
    EXPECT_EQ (rig.engine->gain.reductionStateNow(), 0.0);
    EXPECT_NEAR (rig.engine->gain.blockPeakReductionDb(), 4.0f, 1e-5f);
    EXPECT_NEAR (rig.gain[103], rig.engine->snapshots[0].makeupDb - 4.0, 1e-9);
    // Between the peaks the envelope falls at 110 dB/s.
    EXPECT_NEAR (rig.gain[227] - rig.gain[103], 124.0 * 110.0 * rig.engine->oversampledPeriod, 1e-9);
}

TEST (DetectorAndGain, PeakEnvelopeRiseIsLimited)
{
    GainRig rig (60.0f);
    const double fullScale = 1.0;
    std::array<double, 1> out {};
    const double level = -200.0;
    rig.engine->computeGain (&level, &fullScale, 1, out.data());
    EXPECT_DOUBLE_EQ (rig.engine->gain.peakEnvelopeDbNow(), -200.0 + rig.engine->oversampledRates.peakRiseDb);
}

TEST (DetectorAndGain, FastPeakBranchFollowsTheExactEnvelope)
{
    // Bursts of noise with decays and gaps; the envelope must equal the one the exact
    // branch alone would give.
    GainRig rig (35.0f);
    auto& e = *rig.engine;
    std::mt19937 random (7);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    std::vector<double> level (256, -100.0), mono (256);
    auto reference = -200.0;
    auto worst = 0.0;
    for (auto b = 0; b < 4000; ++b)
    {
        const auto scale = (b / 50) % 3 == 2 ? 0.0 : std::pow (10.0, -3.0 * ((b % 50) / 50.0));
        for (auto& x : mono)
            x = scale * uniform (random);
        e.computeGain (level.data(), mono.data(), 256, rig.gain.data());
        for (const auto x : mono)
        {
            const auto p = 20.0 * std::log10 (std::max (1e-10, std::abs (x)));
            reference = p > reference ? std::min (reference + e.oversampledRates.peakRiseDb, p) : std::max (reference - e.oversampledRates.peakFallDb, p);
        }
        worst = std::max (worst, std::abs (reference - e.gain.peakEnvelopeDbNow()));
    }
    EXPECT_LT (worst, 1e-6);
}

TEST (DetectorAndGain, HugeStereoSampleDoesNotStopTheCompressor)
{
    // A sample near the float limit on both channels must not leave the detector NaN (its
    // log floor would hide that as silence for good).
    const auto run = [] (float knob, bool spike, double seconds)
    {
        auto e = makePreparedEngine (48000.0, knob);
        const auto length = static_cast<int> (48000 * seconds);
        std::vector<std::vector<float>> x (2, std::vector<float> (static_cast<std::size_t> (length)));
        for (auto i = 0; i < length; ++i)
            x[0][static_cast<std::size_t> (i)] = x[1][static_cast<std::size_t> (i)] =
                0.5f * static_cast<float> (std::sin (0.13 * i));
        if (spike)
            x[0][24000] = x[1][24000] = 3.0e38f;
        processInChunks (*e, x, 64);
        return std::make_pair (e->gain.reductionStateNow(), e->detector.meanSquareNow());
    };
    // At 100 nothing stretches: the compressor is back where it was within a second (the
    // 110 ms average still remembers the spike and keeps the averaging at its longest).
    {
        const auto reference = run (100.0f, false, 2.0);
        const auto spiked = run (100.0f, true, 2.0);
        EXPECT_GT (reference.first, 10.0);
        EXPECT_NEAR (spiked.first, reference.first, 0.01);
        EXPECT_NEAR (spiked.second, reference.second, 1e-3 * reference.second);
    }
    // At 35 the long release brings it back more slowly, but it keeps compressing.
    {
        const auto reference = run (35.0f, false, 5.0);
        const auto spiked = run (35.0f, true, 5.0);
        EXPECT_NEAR (spiked.second, reference.second, 1e-3 * reference.second);
        EXPECT_TRUE (std::isfinite (spiked.first));
        EXPECT_GE (spiked.first, reference.first);
    }
}
