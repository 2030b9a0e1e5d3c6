#pragma once

#include "ArtSet.h"

namespace vorl
{
    // The lamp of the art mode: the "lampGlass" and "lampRays" layers at a brightness that
    // follows the held reduction, the rays pulsing at 2.5 Hz while lit. What is drawn changes
    // only when the level moves by more than 0.003 or the pulse by more than 0.002, or the lamp
    // goes dark.
    class LampLayers
    {
    public:
        void setUp (const rk::ArtSet& art);

        // The area to repaint on the rig, or nothing when what is drawn stays.
        juce::Rectangle<float> update (float heldReductionDb, double clockSeconds);

        // The rays' scale about the lamp's centre, as drawn (in steps of 0.01).
        juce::AffineTransform raysTransform() const;

        float level() const noexcept { return lampLevel; }
        float drawnLevel() const noexcept { return drawnLampLevel; }
        float drawnPulse() const noexcept { return drawnRayPulse; }

    private:
        juce::Rectangle<float> glass, rays;
        juce::Point<float> centre;

        float lampLevel = 0.0f;
        float drawnLampLevel = 0.0f;
        float rayPulse = 1.0f;
        float drawnRayPulse = 1.0f;
    };
}
