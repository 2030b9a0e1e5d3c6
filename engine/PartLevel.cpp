/*
 * Turns the dry input into the level the makeup follows. learn adds up power sample by sample, and
 * each full window's mean feeds two averages: a quick one that gathers evidence of a new part, and
 * a long one that gives the learned level. On every sample glideApplied moves the applied level
 * towards it, so prepare has to set the window and glide first. restore overwrites both levels at
 * once.
 */
#include "PartLevel.h"

#include "Decibels.h"

#include <algorithm>
#include <cmath>

namespace vorl::engine
{
namespace
{
constexpr double windowSeconds = 0.05;
}

void PartLevel::prepare (double sampleRate) noexcept
{
    window = std::max (1, static_cast<std::int32_t> (std::lround (windowSeconds * sampleRate)));
    glideCoef = static_cast<float> (-std::expm1 (-1.0 / (0.5 * sampleRate)));
}

PartLevel::Event PartLevel::learn (const float* const* channels, int channelCount, int index) noexcept
{
    Event event;
    auto sum = 0.0;
    for (auto c = 0; c < channelCount; ++c)
    {
        const auto x = channels[c][index];
        if (std::abs (x) <= inputLimit)   // not NaN, not infinite, not damage
            sum += static_cast<double> (x) * static_cast<double> (x);
    }
    windowSum += sum / channelCount;

    if (++windowCount >= window)
    {
        const auto p = windowSum / windowCount;
        // The added 1e-30 makes a silent window read -300 dB instead of minus infinity.
        const auto windowDb = 10.0 * std::log10 (p + 1e-30);
        windowSum = 0.0;
        windowCount = 0;

        // Silence and near-silence teach nothing, nor do bursts louder than any part can be.
        if (windowDb > -60.0 && windowDb <= loudestPartDb)
        {
            // The first accepted window seeds this average; later ones each move it by a
            // twentieth, roughly a one-second time constant.
            recent = recent <= 0.0 ? p : recent + 0.05 * (p - recent);
            const auto recentDb = 10.0 * std::log10 (recent + 1e-30);

            if (partSeconds > 0.0 && std::abs (recentDb - static_cast<double> (learnedDb)) > 6.0)
                evidence += 0.05;
            else
                evidence = std::max (0.0, evidence - 0.05);

            if (evidence >= 3.0)
            {
                // Three seconds at a clearly different level: a new part.
                partPower = recent;
                partSeconds = windowSeconds;
                evidence = 0.0;
                learnedDb = static_cast<float> (recentDb);
                event.newPart = true;
            }

            // Decays and pauses far below the part are left out.
            if (partSeconds <= 0.0 || windowDb > static_cast<double> (learnedDb) - 20.0)
            {
                // The first window has weight 0.05/0.05 = 1 and replaces the default power, the
                // second 0.5; from 10 s on each has 0.005, so the mean becomes an exponential
                // average.
                const auto seconds = std::min (10.0, partSeconds + windowSeconds);
                partPower += (p - partPower) * windowSeconds / seconds;
                partSeconds = seconds;
                learnedDb = static_cast<float> (10.0 * std::log10 (partPower + 1e-30));
            }
        }
    }

    if (appliedDb != learnedDb)
    {
        glideApplied();
        event.levelMoved = true;
    }
    return event;
}

// Snaps to the learned level within 0.001 dB, or when the step is too small to change the float,
// so the levels end up equal and learn stops reporting moves.
void PartLevel::glideApplied() noexcept
{
    const auto d = learnedDb - appliedDb;
    auto applied = learnedDb;
    if (std::abs (d) >= 0.001f)
    {
        const auto next = appliedDb + d * glideCoef;
        if (next != appliedDb)
            applied = next;
    }
    appliedDb = applied;
}

bool PartLevel::restore (float levelDb, double seconds) noexcept
{
    // The negated comparison also rejects a NaN duration.
    if (! std::isfinite (levelDb) || ! (seconds > 0.0))
        return false;

    const auto level = std::clamp (levelDb, -80.0f, 6.0f);
    learnedDb = level;
    appliedDb = level;
    partPower = std::exp (static_cast<double> (level) * decibels::powerPerDb);
    partSeconds = std::min (10.0, seconds);
    return true;
}
} // namespace vorl::engine
