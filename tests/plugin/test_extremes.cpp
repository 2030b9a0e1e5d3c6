// Signal extremes at every rate and block size: the output stays finite and bounded, and the
// state comes back within a second of ordinary playing.

#include "VorlProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Rails at 2.83 times at most +12 dB of level hold, with some filter overshoot.
constexpr float outputBound = 12.0f;

enum class Segment { tone, square, dc, huge, largest, nonFinite, denormal, silence };

float sampleOf (Segment s, int i, int c, double rate)
{
    const auto t = i / rate;
    switch (s)
    {
        case Segment::tone: return 0.3f * static_cast<float> (std::sin (2.0 * 3.141592653589793 * 196.0 * t + c));
        case Segment::square: return std::fmod (t * 110.0, 1.0) < 0.5 ? 1.0f : -1.0f;
        case Segment::dc: return 1.0f;
        case Segment::huge: return (i % 2 == 0 ? 1e30f : -1e30f);
        case Segment::largest: return (i % 3 == 0 ? 3e38f : -3e38f);
        case Segment::nonFinite: return i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                   : (i % 3 == 1 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity());
        case Segment::denormal: return (i % 2 == 0 ? 1e-40f : -1e-41f);
        case Segment::silence: return 0.0f;
    }
    return 0.0f;
}

struct Outcome
{
    float worst = 0.0f;           // largest output magnitude
    bool finite = true;
    double recoveredRms = 0.0;    // output RMS over the last half second of the closing tone
    std::vector<float> closing;   // channel 0 of the closing tone
};

// Plays the tone, a square and DC, then (with `extremes`) huge, non-finite and denormal input,
// then the tone again for `recoverySeconds`.
Outcome play (double rate, int channels, const std::vector<int>& blockPattern, float knob, double recoverySeconds, bool extremes)
{
    VorlProcessor p;
    juce::AudioProcessor::BusesLayout layout;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    EXPECT_TRUE (p.setBusesLayout (layout));
    p.parameterStore.getParameter ("vorl")->setValueNotifyingHost (knob / 100.0f);
    p.setRateAndBufferSizeDetails (rate, 8192);
    p.prepareToPlay (rate, 8192);

    // Square and DC are loud playing, which the part level may learn; the rest is damage.
    std::vector<std::pair<Segment, double>> script { { Segment::tone, 2.0 }, { Segment::square, 0.5 }, { Segment::dc, 0.3 } };
    // Damage must act as silence would: the clean take has silence in its place.
    if (extremes)
        script.insert (script.end(), { { Segment::huge, 0.05 }, { Segment::largest, 0.05 }, { Segment::nonFinite, 0.05 },
                                       { Segment::denormal, 0.3 } });
    else
        script.push_back ({ Segment::silence, 0.45 });
    script.push_back ({ Segment::tone, recoverySeconds });

    Outcome outcome;
    juce::AudioBuffer<float> buffer (channels, 8192);
    juce::MidiBuffer midi;
    std::size_t pattern = 0;
    double sum = 0.0;
    long counted = 0;
    for (std::size_t s = 0; s < script.size(); ++s)
    {
        const auto [segment, seconds] = script[s];
        const auto length = static_cast<int> (seconds * rate);
        for (auto done = 0; done < length;)
        {
            const auto n = std::min (blockPattern[pattern++ % blockPattern.size()], length - done);
            buffer.setSize (channels, n, false, false, true);
            for (auto c = 0; c < channels; ++c)
                for (auto i = 0; i < n; ++i)
                    buffer.setSample (c, i, sampleOf (segment, done + i, c, rate));
            p.processBlock (buffer, midi);
            for (auto c = 0; c < channels; ++c)
                for (auto i = 0; i < n; ++i)
                {
                    const auto y = buffer.getSample (c, i);
                    outcome.finite = outcome.finite && std::isfinite (y);
                    outcome.worst = std::max (outcome.worst, std::abs (y));
                    if (s + 1 == script.size() && c == 0)
                        outcome.closing.push_back (y);
                    if (s + 1 == script.size() && done + i >= length - static_cast<int> (0.5 * rate))
                    {
                        sum += static_cast<double> (y) * static_cast<double> (y);
                        ++counted;
                    }
                }
            done += n;
            if (n == 0)
                ++done;   // a 0-sample block moves nothing; step on
        }
    }
    outcome.recoveredRms = counted > 0 ? std::sqrt (sum / static_cast<double> (counted)) : 0.0;
    return outcome;
}
} // namespace

TEST (SignalExtremes, EveryRateStaysFiniteAndBounded)
{
    const double rates[] = { 8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000 };
    const std::vector<int> blocks { 0, 1, 63, 64, 65, 8192, 17, 512, 3, 1000 };
    auto worst = 0.0f;
    for (const auto rate : rates)
        for (const auto channels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << channels << " channel(s)");
            const auto o = play (rate, channels, blocks, 80.0f, 1.5, true);
            EXPECT_TRUE (o.finite);
            EXPECT_LE (o.worst, outputBound);
            worst = std::max (worst, o.worst);
        }
    std::cout << "worst output magnitude over every rate: " << worst << "\n";
}

TEST (SignalExtremes, PlayingRecoversWithinASecond)
{
    // The closing tone's level after a second of playing matches that of the same take without
    // the damage; the time until every later 50 ms stays within 1 dB of it is reported.
    for (const auto knob : { 0.0f, 35.0f, 60.0f, 100.0f })
    {
        SCOPED_TRACE (testing::Message() << "knob " << knob);
        const std::vector<int> blocks { 256 };
        const auto clean = play (48000.0, 2, blocks, knob, 1.5, false);
        const auto hit = play (48000.0, 2, blocks, knob, 1.5, true);
        EXPECT_TRUE (hit.finite);
        EXPECT_NEAR (20.0 * std::log10 (hit.recoveredRms), 20.0 * std::log10 (clean.recoveredRms), 1.0);

        constexpr auto window = 2400;
        auto recovered = 0;
        const auto windows = static_cast<int> (std::min (clean.closing.size(), hit.closing.size()) / window);
        for (auto w = 0; w < windows; ++w)
        {
            const auto rms = [w] (const std::vector<float>& x) {
                auto sum = 1e-20;
                for (auto i = w * window; i < (w + 1) * window; ++i)
                    sum += static_cast<double> (x[static_cast<std::size_t> (i)]) * static_cast<double> (x[static_cast<std::size_t> (i)]);
                return sum;
            };
            if (std::abs (10.0 * std::log10 (rms (hit.closing) / rms (clean.closing))) > 1.0)
                recovered = w + 1;
        }
        std::cout << "knob " << knob << ": worst output " << hit.worst << ", within 1 dB of the undamaged take after "
                  << recovered * window / 48 << " ms\n";
        EXPECT_LE (recovered * window, 48000);
    }
}
