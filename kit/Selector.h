#pragma once

#include "ArtSet.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace rk
{
    // A combo box that can draw its current choice as a frame of a picture strip, and in
    // stepping mode moves to the next item on each left click (a right click opens the list).
    class Selector : public juce::ComboBox
    {
    public:
        static constexpr int steppingMode = 1;

        // mode steppingMode: a left click steps; any other value: an ordinary combo box.
        Selector (const juce::String& name, int mode);

        void setArt (ArtSet* art, const juce::String& artName);
        // True when the art holds the picture named by setArt ("selector" by default).
        bool hasArt() const;

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;

    private:
        ArtSet* art = nullptr;
        juce::String artName { "selector" };
        int mode = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Selector)
    };
}
