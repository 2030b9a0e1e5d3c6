#pragma once

#include "ArtButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace rk
{
    // A row (or column) of radio buttons for one choice parameter: one button per value text,
    // in choice order. Each group takes its own radio group identifier.
    class ButtonGroup : public juce::Component
    {
    public:
        // An unknown parameterID leaves the group empty.
        ButtonGroup (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& name);
        ~ButtonGroup() override;

        void setArt (ArtSet* art);
        void setHelpText (const juce::String& text);
        // Forces a column even when the group is wider than high.
        void setVertical (bool shouldBeVertical);

        int getNumButtons() const noexcept { return int (buttons.size()); }
        ArtButton& getButton (int index) const { return *buttons[size_t (index)]; }

        void resized() override;

    private:
        juce::RangedAudioParameter* parameter = nullptr;
        std::vector<std::unique_ptr<ArtButton>> buttons;
        std::unique_ptr<juce::ParameterAttachment> attachment;
        bool vertical = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonGroup)
    };
}
