#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vorl
{
    // The knob's value on a small brass plate beside the knob, drawn like the name plate on the
    // vice: shown while the player turns the knob (drag, wheel, keys) and holdSeconds after, then
    // faded out over fadeSeconds. At rest it is not drawn, so that the scene stays a picture.
    class ValueTag
    {
    public:
        static constexpr double holdSeconds = 1.0;
        static constexpr double fadeSeconds = 0.25;

        // Places the plate right of the knob's face (design px); an empty face places none.
        void setUp (juce::Rectangle<float> knobFace);

        // A turn of the knob began, and ended at this time of the editor clock.
        void grab() noexcept { held = true; }
        void letGo (double clockSeconds) noexcept;

        // True while the tag is held, shown or due to be shown.
        bool active() const noexcept { return held || used || alpha > 0.0f; }

        // Moves on to the editor clock with the knob's value as text; true when the drawing changed.
        bool update (double clockSeconds, const juce::String& text);

        float drawnAlpha() const noexcept { return alpha; }
        const juce::String& drawnText() const noexcept { return shown; }
        juce::Rectangle<float> plate() const noexcept { return bounds; }
        // All the drawing may touch: the plate, its shadow and their edges (design px).
        juce::Rectangle<float> area() const noexcept;

        // Draws the tag in design px: the context's transform maps them to the device.
        void draw (juce::Graphics&) const;

    private:
        juce::Rectangle<float> bounds;
        bool held = false;
        bool used = false;         // let go, and not yet faded out
        double lastUse = 0.0;
        float alpha = 0.0f;
        juce::String shown;
    };
}
