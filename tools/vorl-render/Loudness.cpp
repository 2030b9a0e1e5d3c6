/*
 * Measures programme loudness and peaks of audio handed over in blocks of any length. The add
 * method feeds libebur128 and records a short-term value at each 100 ms step, carrying a partial
 * step over to the next call. The result method reads integrated loudness and peaks from the
 * library, but works out the range from the recorded series.
 */
#include "Loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>

namespace vorl::render
{
// Owns the library handle, which is released together with the meter.
struct LoudnessMeter::State
{
    ebur128_state* meter = nullptr;
    ~State() { ebur128_destroy (&meter); }
    ebur128_state* get() const { return meter; }
};

// The step is at least one sample, since a zero step would leave add looping without progress. At
// 48 kHz it is 4800.
LoudnessMeter::LoudnessMeter (int channelCount, double sampleRate)
    : state (std::make_unique<State>()),
      channels (channelCount),
      stepLength (std::max (1, static_cast<int> (std::lround (sampleRate / 10.0))))
{
    // Each query used later needs its mode flag here; the library refuses a measurement that was
    // not enabled.
    state->meter = ebur128_init (static_cast<unsigned int> (channelCount), static_cast<unsigned long> (std::lround (sampleRate)),
                                 EBUR128_MODE_I | EBUR128_MODE_S | EBUR128_MODE_SAMPLE_PEAK
                                     | EBUR128_MODE_TRUE_PEAK);
    if (state->meter == nullptr)
        throw std::bad_alloc();
}

// Defaulted here because State must be a complete type where its owner deletes it.
LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add (const juce::AudioBuffer<float>& buffer, int start, int count)
{
    // In pieces that end on the 100 ms steps, so the short-term series is sampled exactly.
    while (count > 0)
    {
        // With a step of 4800 and 4000 already in, 2000 new samples split into 800, which
        // completes the step, and 1200.
        const auto n = std::min (count, stepLength - sinceStep);
        interleaved.resize (static_cast<std::size_t> (n * channels));
        for (auto c = 0; c < channels; ++c)
        {
            const auto* source = buffer.getReadPointer (c, start);
            for (auto i = 0; i < n; ++i)
                interleaved[static_cast<std::size_t> (i * channels + c)] = source[i];
        }
        ebur128_add_frames_float (state->get(), interleaved.data(), static_cast<std::size_t> (n));

        start += n;
        count -= n;
        sinceStep += n;
        samplesSeen += n;
        if (sinceStep == stepLength)
        {
            sinceStep = 0;
            auto lufs = -HUGE_VAL;
            ebur128_loudness_shortterm (state->get(), &lufs);
            shortTermLufs.push_back (lufs);
        }
    }
}

// EBU Tech 3342 over short-term values taken every 100 ms (libebur128's own range statistic
// steps its short-term blocks by a second, which reads low on short, gapped material).
double LoudnessMeter::loudnessRange (const std::vector<double>& shortTerm, bool complete)
{
    if (! complete)
        return 0.0;
    std::vector<double> gated;
    auto powerSum = 0.0;
    // Index 29 is the value at 3.0 s, the first whose window is filled.
    for (auto i = std::size_t { 29 }; i < shortTerm.size(); ++i)   // full 3 s windows only
    {
        if (shortTerm[i] > -70.0)
        {
            gated.push_back (shortTerm[i]);
            powerSum += std::pow (10.0, shortTerm[i] / 10.0);
        }
    }
    if (gated.empty())
        return 0.0;
    // The mean is taken over power, not decibels: equal counts of -20 and -50 average about -23,
    // so the gate is -43 and the -50 values go.
    const auto relativeGate = 10.0 * std::log10 (powerSum / static_cast<double> (gated.size())) - 20.0;
    gated.erase (std::remove_if (gated.begin(), gated.end(), [relativeGate] (double v) { return v < relativeGate; }), gated.end());
    if (gated.empty())
        return 0.0;
    std::sort (gated.begin(), gated.end());
    const auto at = [&gated] (double fraction) {
        // Nearest rank: with 41 values, 0.95 picks index 38 and 0.10 index 4. A single value gives
        // a range of 0.
        return gated[static_cast<std::size_t> (std::lround (fraction * static_cast<double> (gated.size() - 1)))];
    };
    return at (0.95) - at (0.10);
}

LoudnessMeter::Result LoudnessMeter::result() const
{
    Result r;
    ebur128_loudness_global (state->get(), &r.integratedLufs);
    // Thirty steps make one full 3 s window; anything shorter reports a range of 0.
    r.rangeLu = loudnessRange (shortTermLufs, samplesSeen >= 30 * stepLength);
    auto samplePeak = 0.0, truePeak = 0.0;
    for (auto c = 0; c < channels; ++c)
    {
        auto s = 0.0, t = 0.0;
        ebur128_sample_peak (state->get(), static_cast<unsigned int> (c), &s);
        ebur128_true_peak (state->get(), static_cast<unsigned int> (c), &t);
        samplePeak = std::max (samplePeak, s);
        truePeak = std::max (truePeak, t);
    }
    // The loudest channel counts, and digital silence gives minus infinity without taking the log
    // of zero. A peak of 0.5 reads about -6.02.
    r.samplePeakDbfs = samplePeak > 0.0 ? 20.0 * std::log10 (samplePeak) : -HUGE_VAL;
    r.truePeakDbtp = truePeak > 0.0 ? 20.0 * std::log10 (truePeak) : -HUGE_VAL;
    return r;
}
} // namespace vorl::render
