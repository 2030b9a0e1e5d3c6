#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace rk
{
    // A hidden developer readout: never shown, never clicked, not exposed to accessibility.
    class DevReadout : public juce::Component
    {
    public:
        DevReadout()
        {
            setInterceptsMouseClicks (false, false);
            setAccessible (false);
            setVisible (false);
        }

        void paint (juce::Graphics&) override {}

        juce::String text;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevReadout)
    };
}
