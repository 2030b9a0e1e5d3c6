/*
 * Synthesises a stereo test clip in two stages. Strummed chords and then a quiet melody are queued
 * as Pluck records, and each one that starts inside the clip is mixed additively into the cleared
 * output by addString. One random generator runs through both stages, velocities first and noise
 * bursts after, so adding or reordering a draw changes what follows it.
 */
#include "DemoClip.h"

#include <cmath>
#include <vector>

namespace vorl::demo
{
namespace
{
struct Pluck
{
    double start;      // seconds
    double frequency;  // Hz
    float velocity;    // linear peak
    float pan;         // -1 left .. 1 right
};

// One plucked string: a noise burst through a damped, lowpassed delay loop.
void addString (juce::AudioBuffer<float>& out, double sampleRate, const Pluck& pluck, juce::Random& random)
{
    const auto period = sampleRate / pluck.frequency;
    const auto length = static_cast<int> (period);
    const auto fraction = static_cast<float> (period - length);
    std::vector<float> loop (static_cast<std::size_t> (length + 2), 0.0f);
    for (auto& s : loop)
        s = random.nextFloat() * 2.0f - 1.0f;

    const auto first = static_cast<int> (pluck.start * sampleRate);
    const auto total = out.getNumSamples();
    // Gain per trip round the loop: about frequency trips a second multiply to 0.001, or -60 dB,
    // after 2.5 s, before the averaging below takes its share.
    const auto decay = static_cast<float> (std::pow (0.001, 1.0 / (2.5 * pluck.frequency)));
    // Equal-power pan: the squares of left and right add up to velocity squared. A pan of -0.5
    // gives factors of 0.866 and 0.5.
    const auto left = pluck.velocity * std::sqrt (0.5f * (1.0f - pluck.pan));
    const auto right = pluck.velocity * std::sqrt (0.5f * (1.0f + pluck.pan));

    auto previous = 0.0f;
    auto pos = 0;
    for (auto i = first; i < total; ++i)
    {
        const auto next = (pos + 1) % length;
        const auto current = loop[static_cast<std::size_t> (pos)] * (1.0f - fraction)
                           + loop[static_cast<std::size_t> (next)] * fraction;
        // Averaging neighbouring reads dulls the noise a little more on each trip, so high
        // partials fade first.
        const auto y = decay * 0.5f * (current + previous);
        previous = current;
        loop[static_cast<std::size_t> (pos)] = y;
        pos = next;

        out.addSample (0, i, y * left);
        if (out.getNumChannels() > 1)
            out.addSample (1, i, y * right);
    }
}

double midiToHz (int note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}
} // namespace

juce::AudioBuffer<float> makeGuitarClip (double sampleRate, double seconds)
{
    juce::AudioBuffer<float> out (2, static_cast<int> (seconds * sampleRate));
    out.clear();
    juce::Random random (0x766f726c);

    std::vector<Pluck> plucks;
    const int chords[][6] = { { 40, 47, 52, 56, 59, 64 },    // E
                              { 45, 52, 57, 61, 64, 69 },    // A
                              { 43, 47, 50, 55, 59, 67 },    // G
                              { 38, 45, 50, 57, 62, 66 } };  // D
    auto t = 0.1;
    // Four strums of 0.5 s fill a bar, so 2.2 s gives one bar and less than 2 s gives none.
    for (auto bar = 0; bar < static_cast<int> (seconds / 2.0); ++bar)
    {
        const auto& chord = chords[bar % 4];
        for (auto strum = 0; strum < 4; ++strum)
        {
            const auto accent = strum == 0 ? 0.5f : (strum == 2 ? 0.3f : 0.14f);
            const auto down = strum % 2 == 0;
            for (auto s = 0; s < 6; ++s)
            {
                // s is the order in time, string the pitch order: upstrokes start at string 5. Pan
                // follows the string, not the stroke.
                const auto string = down ? s : 5 - s;
                plucks.push_back ({ t + 0.012 * s, midiToHz (chord[string]), accent * (0.8f + 0.4f * random.nextFloat()),
                                    -0.5f + 0.2f * static_cast<float> (string) });
            }
            t += 0.5;
        }
    }
    // A quiet single-note phrase over the last chords.
    for (auto i = 0; i < 8; ++i)
        plucks.push_back ({ seconds * 0.5 + 0.25 * i, midiToHz (64 + (i * 5) % 12), 0.08f, 0.3f });

    // In short clips the phrase overruns: at 2.2 s it starts at 1.1 s and its last three notes are
    // dropped.
    for (const auto& p : plucks)
        if (p.start < seconds)
            addString (out, sampleRate, p, random);

    return out;
}
} // namespace vorl::demo
