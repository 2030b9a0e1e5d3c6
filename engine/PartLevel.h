#pragma once

#include <cstdint>

namespace vorl::engine
{
// The level of the part being played, learned from the dry input in 50 ms windows of the
// channels' mean power: slowly over the first seconds of playing, and afresh when the playing
// stays clearly away from it for three seconds. The level the makeup uses glides towards the
// learned one with a 0.5 s time constant.
class PartLevel
{
public:
    // Input beyond +-64 (+36 dBFS) is damage, not playing: it counts as silence, as non-finite
    // input does. Far above any real signal (the output rails sit near +9 dBFS), and it keeps a
    // burst of huge values from overflowing the 4x path or swamping the slow level states.
    static constexpr float inputLimit = 64.0f;
    // Windows louder than this teach nothing, as a restored level is capped here.
    static constexpr double loudestPartDb = 6.0;
    static constexpr float defaultLevelDb = -18.0f;

    // What one sample did: a new part began (the level hold measures afresh), or the level the
    // makeup uses moved (the makeup is refreshed).
    struct Event
    {
        bool newPart = false;
        bool levelMoved = false;
    };

    // Window length and glide for the rate; what was learned stays.
    void prepare (double sampleRate) noexcept;
    // One base sample of the dry input, channels[c][index] for c < channelCount (1 or 2).
    Event learn (const float* const* channels, int channelCount, int index) noexcept;
    // A level from a saved state, clamped to -80 .. 6 dB, its duration capped at 10 s; false
    // (and nothing changes) for a non-finite level or a duration of 0 or less.
    bool restore (float levelDb, double seconds) noexcept;

    float levelDb() const noexcept { return learnedDb; }
    float appliedLevelDb() const noexcept { return appliedDb; }
    double seconds() const noexcept { return partSeconds; }
    double power() const noexcept { return partPower; }
    // The windows' recent power and the seconds of evidence for a new part, for the tests.
    double recentPower() const noexcept { return recent; }
    double changeEvidence() const noexcept { return evidence; }
    std::int32_t windowLength() const noexcept { return window; }
    float glideCoefficient() const noexcept { return glideCoef; }

private:
    void glideApplied() noexcept;

    float learnedDb = defaultLevelDb;
    float appliedDb = defaultLevelDb;
    float glideCoef = 0.0f;
    double partPower = 0.015848931924611134;   // 10^-1.8, the power of -18 dB
    double partSeconds = 0.0;
    double windowSum = 0.0;
    double recent = 0.0;
    double evidence = 0.0;
    std::int32_t window = 2205;
    std::int32_t windowCount = 0;
};
} // namespace vorl::engine
