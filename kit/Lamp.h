#pragma once

#include "ArtSet.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace rk
{
    // A status light: 0 off, 1, 2, 3 (any other value draws as 3). Drawn from the "lamp" frame
    // strip when the art has one, else as a vector light. Clicks pass through.
    class Lamp : public juce::Component
    {
    public:
        explicit Lamp (const juce::String& name);

        // words is the spoken reading ("off" when empty); announced only when something changed.
        void setState (int newState, const juce::String& words);
        int getState() const noexcept { return state; }

        void paint (juce::Graphics&) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

        ArtSet* art = nullptr;  // not owned

    private:
        int state = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lamp)
    };
}
