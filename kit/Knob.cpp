/*
 * Builds a labelled rotary slider bound to one parameter and switches it between a plain look and
 * an art look. The attachment moves values between parameter and slider, and each slider change
 * comes back through updateValueText. setArt chooses the look from whether the picture exists, and
 * hoverActive then decides whether mouseEnter may show the value window. Layout depends on label
 * visibility, so a change of look ends in resized.
 */
#include "Knob.h"

namespace rk
{
    namespace
    {
        constexpr float radiansPerDegree = 0.017453292f;
        constexpr float twoPi = 6.2831855f;
    }

    Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& name)
        : Knob (state.getParameter (parameterID), name, state.undoManager)
    {
    }

    Knob::Knob (juce::RangedAudioParameter* parameter, const juce::String& name, juce::UndoManager* undoManager)
        : valueWindow ("Value")
    {
        if (parameter != nullptr)
            attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, undoManager);

        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        showTextBox();
        slider.setTitle (name);
        slider.setDescription (name);
        addAndMakeVisible (slider);

        // The index is -1 until the parameter belongs to a processor; only a real index is
        // published for the editor's AAX lookup.
        if (parameter != nullptr && parameter->getParameterIndex() >= 0)
            getProperties().set ("rkControlParameterIndex", parameter->getParameterIndex());

        label.setText (name, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        label.setFont (juce::Font (14.0f));
        label.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (label);

        valueWindow.setTitle (name);
        valueWindow.setInterceptsMouseClicks (false, false);
        addChildComponent (valueWindow);

        // The slider covers most of the knob, so its enter and exit events, and those of its
        // children, must be forwarded here for the hover window to work.
        slider.addMouseListener (this, true);
        slider.onValueChange = [this] { updateValueText(); };
    }

    Knob::~Knob()
    {
        // The attachment refers to the slider, so it goes first, while the slider is still alive.
        attachment.reset();
        slider.removeMouseListener (this);
    }

    void Knob::showTextBox()
    {
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 72, 18);
    }

    bool Knob::hasKnobArt() const
    {
        if (art == nullptr || art->store == nullptr)
            return false;

        // The property and its default match those read by LookAndFeel::drawRotarySlider, so both
        // look up the same picture.
        const auto name = slider.getProperties().getWithDefault ("rkKnobArt", "knob").toString();
        return art->store->find (name) != nullptr;
    }

    void Knob::setArt (ArtSet* newArt, const juce::String& artName)
    {
        art = newArt;
        valueWindow.art = newArt;
        slider.getProperties().set ("rkKnobArt", artName);
        valueWindow.repaint();

        if (hasKnobArt())
        {
            label.setVisible (art->panel == nullptr);
            slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            hoverActive = hoverWanted;

            auto range = slider.getRotaryParameters();
            auto start = range.startAngleRadians;
            auto end = juce::jmax (range.endAngleRadians, start);
            const auto angles = art->knobAngles ({ start, end });
            start = angles.first;
            end = angles.second;

            // Slider expects rotary angles that are not negative. Adding whole turns to both ends
            // keeps the directions and the sweep: -2.36 to 2.36 becomes 3.93 to 8.64.
            while (start < 0.0f)
            {
                start += twoPi;
                end += twoPi;
            }

            // An empty sweep is not applied; the slider keeps its earlier angles.
            if (start < end)
                slider.setRotaryParameters (start, end, true);
        }
        else
        {
            label.setVisible (true);
            showTextBox();
            hoverActive = false;
            valueWindow.setVisible (false);
        }

        resized();
        repaint();
    }

    // The wish is kept in hoverWanted even without art, so a later setArt can honour it. Turning
    // it on does not open the window; the next mouseEnter does.
    void Knob::setShowValueOnHover (bool shouldShow)
    {
        hoverWanted = shouldShow;

        if (shouldShow && hasKnobArt())
        {
            hoverActive = true;
        }
        else
        {
            hoverActive = false;
            valueWindow.setVisible (false);
        }
    }

    void Knob::updateValueText()
    {
        if (! hoverActive)
            return;

        const auto text = slider.getTextFromValue (slider.getValue());
        const auto description = valueWindow.getTitle() + ": " + text;

        if (text == valueWindow.getText() && description == valueWindow.getDescription())
            return;

        // setText announces the change and repaints.
        valueWindow.setText (text, {});
    }

    void Knob::resized()
    {
        auto b = getLocalBounds();

        if (label.isVisible())
            label.setBounds (b.removeFromTop (juce::jmin (18, b.getHeight())));

        slider.setBounds (b);

        // The window takes 62% of the width and 24% of the height, its centre 22% of the height
        // below the middle. In a 100 by 100 area that gives x 19, y 60, size 62 by 24.
        const auto w = float (b.getWidth()), h = float (b.getHeight());
        valueWindow.setBounds (juce::roundToInt (float (b.getX()) + (w - 0.62f * w) / 2.0f),
                               juce::roundToInt (float (b.getY()) + (h - 0.24f * h) / 2.0f + 0.22f * h),
                               juce::roundToInt (0.62f * w),
                               juce::roundToInt (0.24f * h));
    }

    void Knob::mouseEnter (const juce::MouseEvent&)
    {
        if (! hoverActive)
            return;

        // The text is not updated while hovering is off, so it is refreshed before the window
        // appears.
        updateValueText();
        valueWindow.setVisible (true);
    }

    void Knob::mouseExit (const juce::MouseEvent&)
    {
        // Moving between the knob's own parts, or dragging, keeps the window up.
        if (isMouseOverOrDragging (true))
            return;

        valueWindow.setVisible (false);
    }
}
