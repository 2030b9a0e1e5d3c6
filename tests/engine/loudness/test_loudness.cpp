#include "EngineFixture.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double rate = 48000.0;

// A double-tracked riff: plucked notes with a few partials, accents every bar, the second
// channel slightly detuned. The channels stay in time: the level hold models the channels'
// mean, and two takes far apart in time (a comb in the mean) are held less closely at 100.
std::vector<std::vector<float>> riff (double seconds, double gain)
{
    const double notes[] = { 110.0, 110.0, 146.8, 110.0, 164.8, 110.0, 196.0, 220.0 };
    const auto length = static_cast<std::size_t> (seconds * rate);
    std::vector<std::vector<float>> x (2, std::vector<float> (length));
    for (std::size_t c = 0; c < 2; ++c)
    {
        for (std::size_t i = 0; i < length; ++i)
        {
            const auto t = static_cast<double> (i) / rate;
            const auto step = static_cast<std::size_t> (t * 8.0);
            const auto age = t - static_cast<double> (step) / 8.0;
            const auto f = notes[step % 8] * (1.0 + 0.002 * static_cast<double> (c));
            const auto accent = step % 8 == 0 ? 2.0 : 1.0;
            auto v = 0.0;
            for (auto h = 1; h <= 5; ++h)
                v += std::sin (2.0 * pi * f * h * age + h) / (h * h);
            x[c][i] = static_cast<float> (gain * accent * std::exp (-age / 0.08) * v);
        }
    }
    return x;
}

// Integrated BS.1770 loudness of x from `from` to `to` seconds.
double integratedLoudness (const std::vector<std::vector<float>>& x, double from, double to)
{
    auto* meter = ebur128_init (2, static_cast<unsigned long> (rate), EBUR128_MODE_I);
    const auto first = static_cast<std::size_t> (from * rate);
    const auto last = std::min (x[0].size(), static_cast<std::size_t> (to * rate));
    std::vector<float> frames;
    for (auto i = first; i < last; ++i)
    {
        frames.push_back (x[0][i]);
        frames.push_back (x[1][i]);
    }
    ebur128_add_frames_float (meter, frames.data(), last - first);
    auto loudness = 0.0;
    ebur128_loudness_global (meter, &loudness);
    ebur128_destroy (&meter);
    return loudness;
}

// Renders x through a prepared engine, the knob following `knobAt (seconds)` per host block.
template <typename Knob>
std::vector<std::vector<float>> render (std::vector<std::vector<float>> x, float startKnob, Knob knobAt)
{
    auto e = makePreparedEngine (rate, startKnob);
    const auto length = static_cast<int> (x[0].size());
    float* channels[] = { x[0].data(), x[1].data() };
    for (auto block = 0; block < length; block += 512)
    {
        e->setKnob (knobAt (block / rate));
        for (auto offset = block; offset < std::min (length, block + 512); offset += 64)
            processAt (*e, channels, 2, offset, std::min (64, length - offset));
    }
    return x;
}
} // namespace

TEST (Loudness, SteadyPlayingIsHeldAtEveryKnob)
{
    const auto input = riff (16.0, 0.25);
    const auto inputLoudness = integratedLoudness (input, 10.0, 16.0);
    ASSERT_NEAR (inputLoudness, -18.0, 4.0);
    for (const auto knob : { 0.0f, 20.0f, 40.0f, 60.0f, 62.0f, 70.0f, 85.0f, 100.0f })
    {
        const auto output = render (input, knob, [knob] (double) { return knob; });
        EXPECT_NEAR (integratedLoudness (output, 10.0, 16.0), inputLoudness, 1.0) << "knob " << knob;
    }
}

TEST (Loudness, KnobMovesKeepTheLoudness)
{
    // Short-term loudness (3 s) after the move and its glide, against the same knob held
    // throughout.
    const auto input = riff (18.5, 0.25);
    for (const auto& move : { std::make_pair (35.0f, 80.0f), std::make_pair (80.0f, 35.0f) })
    {
        SCOPED_TRACE (testing::Message() << move.first << " -> " << move.second);
        const auto moved = render (input, move.first, [move] (double t) { return t < 15.0 ? move.first : move.second; });
        const auto held = render (input, move.second, [move] (double) { return move.second; });
        EXPECT_NEAR (integratedLoudness (moved, 15.2, 18.2), integratedLoudness (held, 15.2, 18.2), 1.0);
        EXPECT_NEAR (integratedLoudness (moved, 12.0, 15.0), integratedLoudness (input, 12.0, 15.0), 1.0);
    }
}
