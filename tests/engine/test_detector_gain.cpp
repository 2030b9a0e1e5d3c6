#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vorl::engine;

namespace
{
constexpr double rate = 48000.0;

// Plays one channel through the engine's door in sub-blocks of 64 (or single samples), and reads
// the detector and gain computer as the chain left them.
struct GainRig
{
    explicit GainRig (float knob) : engine (makePreparedEngine (rate, knob)) {}

    double threshold() const { return static_cast<double> (engine->settings().thresholdDb); }
    const GainComputer& gain() const { return engine->gainStage(); }
    // The detector's level in dB after the last 4x sample.
    double levelDb() const { return 10.0 * std::log10 (std::max (1e-20, engine->detectorStage().meanSquareNow())); }
    // The gain of the last 4x sample, in dB.
    double lastGainDb (int n) const
    {
        return 20.0 * std::log10 (engine->oversampledGains()[static_cast<std::size_t> (4 * n - 1)]);
    }

    // x for `seconds` (a steady level at the 4x rate once the filters have settled).
    void hold (float x, double seconds, int block = SignalChain::maxSubBlock)
    {
        auto left = std::lround (seconds * rate);
        while (left > 0)
            left -= play (std::vector<float> (static_cast<std::size_t> (std::min<long> (left, block)), x));
    }

    long play (std::vector<float> x)
    {
        float* channels[] = { x.data() };
        engine->process (channels, 1, static_cast<int> (x.size()));
        return static_cast<long> (x.size());
    }

    std::unique_ptr<SignalChain> engine;
};

// The steady input amplitude whose detector level stands `db` above the threshold.
float amplitudeAbove (const GainRig& rig, double db)
{
    return static_cast<float> (std::pow (10.0, (rig.threshold() + db) / 20.0));
}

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
        rig.hold (amplitudeAbove (rig, 10.0), 3.0);
        EXPECT_NEAR (rig.levelDb(), rig.threshold() + 10.0, 1e-3);
        EXPECT_NEAR (rig.gain().reductionStateNow(), rig.levelDb() - rig.threshold(), 1e-9);
        const auto& s = rig.engine->settings();
        EXPECT_NEAR (rig.gain().gainReductionNow(), rig.gain().reductionStateNow() * static_cast<double> (s.slope), 1e-12);
        EXPECT_NEAR (rig.gain().gainReductionNow(), c.reduction, 2e-3);
        EXPECT_NEAR (rig.lastGainDb (64), static_cast<double> (s.makeupDb) - rig.gain().gainReductionNow() + static_cast<double> (s.driveDb),
                     1e-9);
        EXPECT_NEAR (rig.engine->readout().blockPeakReductionDb, static_cast<float> (c.reduction), 2e-3f);
        EXPECT_GT (rig.gain().activityNow(), 0.9);
    }
}

TEST (DetectorAndGain, SilenceFromReset)
{
    for (const auto knob : { 0.0f, 35.0f, 100.0f })
    {
        SCOPED_TRACE (knob);
        GainRig rig (knob);
        rig.hold (0.0f, 0.5);
        EXPECT_EQ (rig.engine->detectorStage().meanSquareNow(), 0.0);
        EXPECT_EQ (rig.engine->detectorStage().slowAverageNow(), 0.0);
        const auto& s = rig.engine->settings();
        const auto gain = std::pow (10.0, (static_cast<double> (s.makeupDb) + static_cast<double> (s.driveDb)) / 20.0);
        for (const auto g : rig.engine->oversampledGains())
            EXPECT_NEAR (g, gain, 1e-12 * gain);
        EXPECT_EQ (rig.gain().peakEnvelopeDbNow(), -200.0);
        EXPECT_EQ (rig.gain().reductionStateNow(), 0.0);
        EXPECT_EQ (rig.gain().activityNow(), 0.0);
        EXPECT_EQ (rig.engine->readout().blockPeakReductionDb, 0.0f);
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
        const auto timeScale = makePreparedEngine (48000.0, c.knob)->settings().detectorTimeScale;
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
    // Overshoot 10 dB for `loudSeconds`, then silence. Once the detector's level has fallen
    // below the threshold the reduction releases with the release time stretched 330-fold at
    // full activity: its time constant, measured over `decaySeconds`, against the activity.
    struct Case
    {
        const char* name;
        float knob;
        double loudSeconds, decaySeconds, lowest, highest;   // the time constant's range
    };
    const Case cases[] = {
        { "after a long loud passage at 60, near 3.3 s", 60.0f, 20.0, 0.01, 2.5, 3.3 },
        { "after a short burst at 60, near 10 ms", 60.0f, 0.004, 0.01, 0.01, 0.015 },
        { "at 100 no stretch: 1.18 ms whatever the activity", 100.0f, 20.0, 0.002, 0.0011, 0.0013 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GainRig rig (c.knob);
        rig.hold (amplitudeAbove (rig, 10.0), c.loudSeconds);
        while (rig.levelDb() > rig.threshold() - 1.0)
            rig.hold (0.0f, 1.0 / rate, 1);
        const auto before = rig.gain().reductionStateNow();
        const auto activity = rig.gain().activityNow();
        ASSERT_GT (before, 0.1);
        rig.hold (0.0f, c.decaySeconds, 1);
        const auto measured = decayTimeConstant (before, rig.gain().reductionStateNow(), c.decaySeconds);
        const auto& s = rig.engine->settings();
        const auto stretched = s.releaseTime * std::pow (330.0, s.releaseGrowth * 0.5 * (activity + rig.gain().activityNow()));
        EXPECT_NEAR (measured, stretched, 0.01 * stretched);
        EXPECT_GT (measured, c.lowest);
        EXPECT_LT (measured, c.highest);
    }
}

TEST (DetectorAndGain, PeakEnvelopeFollowsTheSignalExactly)
{
    // Clicks, bursts of noise with decays and gaps, on the real 4x signal of each sub-block:
    // the envelope rises by at most 2 000 000 dB/s and falls at 110 dB/s, and the envelope the
    // chain leaves equals the one the exact branch alone would give.
    GainRig rig (35.0f);
    const auto& rates = rig.engine->oversampledRateConstants();
    std::mt19937 random (7);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    auto reference = -200.0;
    auto worst = 0.0;
    auto rises = 0;
    for (auto b = 0; b < 4000; ++b)
    {
        const auto scale = (b / 50) % 3 == 2 ? 0.0f : std::pow (10.0f, -3.0f * static_cast<float> (b % 50) / 50.0f);
        std::vector<float> x (64);
        for (auto& v : x)
            v = b % 50 == 0 ? 0.0f : scale * uniform (random);
        if (b % 50 == 0)
            x[17] = 1.0f;
        // Around the click (which the filters delay by some 50 samples) one sample at a time, so
        // that the envelope is seen while it rises.
        const auto step = b % 50 <= 1 ? 1 : 64;
        for (auto k = 0; k < 64; k += step)
        {
            rig.play (std::vector<float> (x.begin() + k, x.begin() + k + step));
            for (auto j = 0; j < 4 * step; ++j)
            {
                const auto m = rig.engine->oversampledSignal()[static_cast<std::size_t> (j)];
                const auto p = 20.0 * std::log10 (std::max (1e-10, std::abs (m)));
                rises += p > reference + rates.peakRiseDb ? 1 : 0;
                reference = p > reference ? std::min (reference + rates.peakRiseDb, p) : std::max (reference - rates.peakFallDb, p);
            }
            worst = std::max (worst, std::abs (reference - rig.gain().peakEnvelopeDbNow()));
        }
    }
    EXPECT_GT (rises, 0);   // the rise limit was reached
    EXPECT_LT (worst, 1e-6);
}

TEST (DetectorAndGain, PeakPathTakesOverWhenItAsksForMore)
{
    // Clicks 24 dB above the threshold over a steady level below it: at the end of every
    // sub-block the reduction is the larger of the smoothed overshoot times the slope and the
    // envelope's excess over threshold + 16 dB, and the gain is the makeup less it.
    GainRig rig (60.0f);
    const auto quiet = amplitudeAbove (rig, -20.0);
    const auto click = amplitudeAbove (rig, 24.0);
    auto peakLed = 0;
    for (auto b = 0; b < 1500; ++b)
    {
        std::vector<float> x (64, quiet);
        if (b % 40 == 0)
            x[10] = click;
        rig.play (x);
        const auto& s = rig.engine->settings();
        const auto peak = std::max (0.0, rig.gain().peakEnvelopeDbNow() - (rig.threshold() + 16.0));
        const auto smoothed = rig.gain().reductionStateNow() * static_cast<double> (s.slope);
        ASSERT_EQ (rig.gain().gainReductionNow(), std::max (peak, smoothed)) << b;
        ASSERT_NEAR (rig.lastGainDb (64), static_cast<double> (s.makeupDb) - rig.gain().gainReductionNow() + static_cast<double> (s.driveDb),
                     1e-9) << b;
        peakLed += peak > smoothed + 1.0 ? 1 : 0;
    }
    EXPECT_GT (peakLed, 100);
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
        return std::make_pair (e->gainStage().reductionStateNow(), e->detectorStage().meanSquareNow());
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
