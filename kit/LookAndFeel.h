#pragma once

#include "ArtSet.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace rk
{
    // The kit palette on the framework's controls. With an art set it draws the rotary knob
    // (frame strip or rotated picture), buttons and toggles from their pictures; without, a compact
    // vector style. Popup menus open inside the plug-in editor.
    //
    // Slider properties read by drawRotarySlider: "rkKnobArt" (stem of the knob picture, default
    // "knob") and "rkKnobMargin" (margin in px around the knob, default 6).
    class LookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        LookAndFeel();

        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float startAngle, float endAngle, juce::Slider&) override;
        juce::Label* createSliderTextBox (juce::Slider&) override;
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background,
                                   bool highlighted, bool down) override;
        void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
        juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;
        juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

        // Frame of a button strip: on (pressed or toggled) is 1, off is 0, and off while hovered
        // is 2 when the strip has more than two frames.
        static int buttonFrame (int frameCount, bool on, bool highlighted) noexcept;

        // A ring inside r while the button shows its keyboard focus (see EditorBase::showsFocus).
        static void drawFocusRing (juce::Graphics&, juce::Button&, juce::Rectangle<float> r);

        ArtSet* art = nullptr;  // not owned
    };
}
