#pragma once

#include "ArtSet.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace rk
{
    // A text button drawn from the "button" frame strip when the art has one, its caption from
    // a frame of the "words" strip (see setWords) or the glyph strip; else the look and feel's.
    class ArtButton : public juce::TextButton
    {
    public:
        explicit ArtButton (const juce::String& name);

        // Caption = frame index of a "words" strip of count frames; index -1 uses the text.
        void setWords (int index, int count);

        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        ArtSet* art = nullptr;  // not owned

    private:
        int wordIndex = -1;
        int wordCount = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArtButton)
    };
}
