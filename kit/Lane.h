#pragma once

#include "ArtSet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace rk
{
    // A horizontal bar meter (from the left, or from the middle when bipolar) with up to four
    // marker lines, over the "bezel" picture or a dark box.
    class Lane : public juce::Component
    {
    public:
        struct Marker
        {
            float position = 0.0f;  // 0..1 across the inner strip
            juce::Colour colour;
            juce::String label;     // kept for the owner; not drawn
            bool visible = false;
        };

        static constexpr int maxMarkers = 4;

        explicit Lane (const juce::String& name);

        // value is clamped to 0..1; words, when not empty, become the spoken reading.
        void setValue (float newValue, const juce::String& words);
        float getValue() const noexcept { return value; }

        void setMarker (int index, float position, juce::Colour colour, const juce::String& label);
        void clearMarkers();
        const Marker& getMarker (int index) const noexcept { return markers[size_t (index)]; }

        // The strip inside the frame that the bar and markers span.
        static juce::Rectangle<float> getInnerStrip (juce::Rectangle<float> bounds) noexcept;
        // The bar for a value inside an inner strip.
        static juce::Rectangle<float> getBar (juce::Rectangle<float> inner, float value, bool bipolar) noexcept;

        void paint (juce::Graphics&) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

        ArtSet* art = nullptr;  // not owned
        bool bipolar = false;
        juce::Colour fillColour;

    private:
        float value = 0.0f;
        std::array<Marker, maxMarkers> markers;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lane)
    };
}
