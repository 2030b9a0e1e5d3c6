#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace bench
{
using Signal = std::vector<std::vector<float>>;

// Four seconds of plucked notes and chords: harmonics that decay at their own rates, notes
// from low E to the twelfth fret of the high string, played softly and hard, with short
// gaps; the second channel hears the strings a little later and brighter.
inline Signal guitarSignal (double rate, int channels)
{
    const auto length = static_cast<size_t> (4.0 * rate);
    Signal signal (static_cast<size_t> (channels), std::vector<float> (length));
    std::uint32_t seed = 12345u;
    const auto random = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double> (seed >> 8) / 16777216.0;
    };

    constexpr double pi = 3.14159265358979323846;
    const auto noteLength = static_cast<size_t> (0.25 * rate);
    for (size_t start = 0; start + noteLength <= length; start += noteLength)
    {
        const auto strings = random() < 0.3 ? 3 : 1;
        const auto velocity = 0.05 + 0.45 * random();
        for (auto s = 0; s < strings; ++s)
        {
            const auto f0 = 82.41 * std::pow (2.0, std::floor (random() * 36.0) / 12.0);
            const auto decay = 2.0 + 6.0 * random();
            for (auto h = 1; h <= 8 && f0 * h < 0.45 * rate; ++h)
            {
                const auto amplitude = velocity / (h * (1.0 + 0.3 * s));
                for (auto c = 0; c < channels; ++c)
                {
                    const auto delay = static_cast<size_t> (c * 0.0004 * rate);
                    const auto bright = c == 0 ? 1.0 : 1.0 + 0.05 * h;
                    auto& out = signal[static_cast<size_t> (c)];
                    for (size_t i = delay; i < noteLength && start + i < length; ++i)
                    {
                        const auto t = static_cast<double> (i - delay) / rate;
                        out[start + i] += static_cast<float> (amplitude * bright * std::exp (-decay * h * t)
                                                              * std::sin (2.0 * pi * f0 * h * t));
                    }
                }
            }
        }
    }
    return signal;
}

// Copies the looped signal into host blocks.
class SignalCursor
{
public:
    explicit SignalCursor (const Signal& s) : signal (s) {}

    // In runs up to the loop point: no division per sample in the timed loop.
    void fill (float* const* channels, int count) noexcept
    {
        const auto length = signal.front().size();
        for (size_t done = 0, total = static_cast<size_t> (count); done < total;)
        {
            const auto run = std::min (total - done, length - position);
            for (size_t c = 0; c < signal.size(); ++c)
                std::copy_n (signal[c].data() + position, run, channels[c] + done);
            done += run;
            position = (position + run) % length;
        }
    }

private:
    const Signal& signal;
    size_t position = 0;
};
} // namespace bench
