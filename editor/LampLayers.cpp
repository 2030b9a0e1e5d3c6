/*
 * Turns the held reduction into a lamp level and a ray scale, and works out which area has to be
 * repainted. setUp must have read the geometry from the art first. update keeps the current values
 * apart from the drawn ones, which it renews only when it returns an area, so raysTransform stays
 * the same between repaints.
 */
#include "LampLayers.h"

#include "EditorMath.h"
#include "LayoutEntries.h"

#include <cmath>

namespace vorl
{
    void LampLayers::setUp (const rk::ArtSet& art)
    {
        glass = layoutRect (art, "lampGlass");
        rays = layoutRect (art, "lampRays");
        centre = layoutPoint (art, "lampCentre");
    }

    juce::Rectangle<float> LampLayers::update (float heldReductionDb, double clockSeconds)
    {
        // Rises steeply and then saturates below 1: 6 dB gives about 0.63, 12 dB about 0.86.
        lampLevel = 1.0f - std::exp (-juce::jmax (heldReductionDb, 0.0f) / 6.0f);

        if (lampLevel < 0.004f)
        {
            lampLevel = 0.0f;
            rayPulse = 1.0f;
        }
        else
        {
            rayPulse = std::sin (float (clockSeconds) * 15.707964f) * (lampLevel * 0.05f) + (lampLevel * 0.1f + 0.9f);
        }

        // Compares with the values last drawn, not those of the previous tick, so that a slow
        // drift adds up until it shows.
        if (std::abs (lampLevel - drawnLampLevel) > 0.003f || std::abs (rayPulse - drawnRayPulse) > 0.002f
            || (lampLevel != drawnLampLevel && lampLevel == 0.0f))
        {
            // The larger of the old and new scales makes the area reach the rays being erased too.
            const auto scale = juce::jmax (drawnRayPulse, rayPulse);
            const auto scaled = rays.transformedBy (juce::AffineTransform::scale (scale, scale, centre.x, centre.y));
            drawnLampLevel = lampLevel;
            drawnRayPulse = rayPulse;
            return unite (scaled, glass).expanded (1.0f);
        }

        return {};
    }

    juce::AffineTransform LampLayers::raysTransform() const
    {
        // In steps of 0.01, so that the rays' pictures are kept.
        const auto pulse = paintStep (drawnRayPulse, 0.01f);
        return juce::AffineTransform::scale (pulse, pulse, centre.x, centre.y);
    }
}
