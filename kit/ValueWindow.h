#pragma once

#include "ArtSet.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace rk
{
    // A framed text readout: the "bezel" picture when the art has one, else a dark rounded box
    // (nothing behind the text over panel art without a bezel). Text comes from the glyph strip
    // when there is one.
    class ValueWindow : public juce::Component
    {
    public:
        explicit ValueWindow (const juce::String& name);

        // spokenText replaces text in the description when not empty; announced only on change.
        void setText (const juce::String& newText, const juce::String& spokenText);
        const juce::String& getText() const noexcept { return text; }

        void setMuted (bool shouldBeMuted);
        bool isMuted() const noexcept { return muted; }

        // Where the text goes inside the given bounds.
        juce::Rectangle<float> getTextArea (juce::Rectangle<float> bounds) const noexcept;

        void paint (juce::Graphics&) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

        ArtSet* art = nullptr;            // not owned
        float textHeightFraction = 0.62f;  // share of the height the text occupies

    private:
        juce::String text;
        bool muted = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueWindow)
    };

    // The vector frame of value windows and lanes: dark fill, rim outline.
    void drawReadoutBox (juce::Graphics&, juce::Rectangle<float> bounds, float cornerSize);
}
