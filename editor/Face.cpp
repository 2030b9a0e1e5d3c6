/*
 * Maps the knob value to a face from 0 to 6 and glides the shown position towards it, or towards a
 * higher face while a grimace lasts. setUp comes first and seeds the state with no glide running;
 * update then moves it on by dt. strain only stores a deadline and an offset, which the next
 * update compares with its own clock, so both must be given the same clock. A frame number counts
 * whole faces and the tweens between them, and layerName turns it into a picture name.
 */
#include "Face.h"

#include <cmath>

namespace vorl
{
    namespace
    {
        const float faceThresholds[] { 8.5f, 26.0f, 45.0f, 65.0f, 81.0f, 93.5f };
        constexpr float faceHysteresis = 0.75f;
    }

    int Face::indexFor (float value, int current) noexcept
    {
        int n = 0;

        for (auto t : faceThresholds)
            n += t <= value ? 1 : 0;

        // Going up, the value must pass the highest threshold reached by 0.75; going down, it must
        // fall 0.75 below the current face's own threshold. From face 2, 45.5 stays at 2 and 45.75
        // gives 3; from 3, 44.5 stays and 44.25 gives 2.
        if (n > current)
            return value >= faceThresholds[n - 1] + faceHysteresis ? n : current;

        if (n < current)
            return value <= faceThresholds[current - 1] - faceHysteresis ? n : current;

        return current;
    }

    void Face::setUp (float value, int tweensPerStep)
    {
        faceIndex = faceTarget = indexFor (value, 2);
        faceTweens = juce::jmax (0, tweensPerStep);
        facePosition = morphFrom = float (faceTarget);
        faceFrame = juce::roundToInt (float (faceTweens + 1) * facePosition);
    }

    void Face::strain (double clockSeconds, float reductionNowDb)
    {
        grimaceUntil = clockSeconds + 0.28;
        grimaceOffset = reductionNowDb > 16.0f ? 3 : 2;
    }

    bool Face::update (float dt, float knobValue, double clockSeconds)
    {
        faceIndex = indexFor (knobValue, faceIndex);
        const auto grimacing = grimaceUntil > clockSeconds;
        const auto target = juce::jmin (faceIndex + (grimacing ? grimaceOffset : 0), 6);

        if (target != faceTarget)
        {
            // Starting from the position shown, not from the old target, keeps a retarget in
            // mid-glide from jumping.
            morphFrom = facePosition;
            faceTarget = target;
            morphProgress = 0.0f;
            const auto d = std::abs (float (target) - facePosition);

            if (grimacing && float (target) > facePosition)
            {
                morphSeconds = 0.08f;
                fastMorph = true;
            }
            else if (fastMorph)
            {
                // The first retarget after a fast grimace that is not itself a fast rise takes 0.3
                // s, whatever the distance.
                morphSeconds = 0.3f;
                fastMorph = false;
            }
            else
            {
                // 0.22 s per face, held between 0.055 and 0.3 s: one face takes 0.22 s, two take
                // 0.3 s.
                morphSeconds = juce::jmin (0.3f, juce::jmax (0.25f, d) * 0.22f);
            }
        }

        if (morphProgress >= 1.0f)
            return false;

        morphProgress = juce::jmin (1.0f, morphProgress + dt / morphSeconds);
        const auto s = juce::jlimit (0.0f, 1.0f, morphProgress);
        const auto e = (3.0f - 2.0f * s) * s * s;
        facePosition = morphFrom + e * (float (faceTarget) - morphFrom);

        if (morphProgress >= 1.0f)
            facePosition = float (faceTarget);

        const auto frameNow = juce::roundToInt (float (faceTweens + 1) * facePosition);

        if (frameNow == faceFrame)
            return false;

        faceFrame = frameNow;
        return true;
    }

    juce::String Face::layerName (int frameNumber, const rk::ArtSet& art) const
    {
        // With 3 tweens there are 4 steps per face: frame 9 is tween2_1, or face2 if the art lacks
        // it, and frame 10, halfway, falls back to face3.
        const auto steps = faceTweens + 1;
        const auto k = frameNumber / steps;
        const auto j = frameNumber % steps;

        if (j == 0)
            return "face" + juce::String (k);

        const auto tween = "tween" + juce::String (k) + "_" + juce::String (j);

        if (const auto* image = art.find (tween); image != nullptr && image->maxScale > 0)
            return tween;

        return "face" + juce::String (2 * j >= steps ? k + 1 : k);
    }
}
