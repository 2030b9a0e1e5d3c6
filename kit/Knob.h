#pragma once

#include "ValueWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace rk
{
    // A rotary control bound to one parameter of a parameter store, with its name above it.
    // Without knob art it shows a value box below; with knob art (see setArt) it takes its sweep
    // from the art documents and shows the value in a window on the knob face while hovered.
    class Knob : public juce::Component
    {
    public:
        // An unknown parameterID (or a null parameter) leaves a free slider without attachment.
        Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& name);
        Knob (juce::RangedAudioParameter* parameter, const juce::String& name, juce::UndoManager* undoManager = nullptr);
        ~Knob() override;

        // Switches to the art look when art holds the picture artName, else to the plain look.
        void setArt (ArtSet* art, const juce::String& artName);
        void setShowValueOnHover (bool shouldShow);

        // Copies the slider's value text into the value window (while the hover window is in use).
        void updateValueText();

        bool isHoverActive() const noexcept { return hoverActive; }

        void resized() override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;

        juce::Slider slider;
        juce::Label label;
        ValueWindow valueWindow;

    private:
        bool hasKnobArt() const;
        void showTextBox();

        ArtSet* art = nullptr;
        bool hoverActive = false;
        bool hoverWanted = true;
        std::unique_ptr<juce::SliderParameterAttachment> attachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
    };
}
