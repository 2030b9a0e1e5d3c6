/*
 * Builds radio buttons from a parameter's value texts and keeps them in step with it in both
 * directions. A click writes the button's index through the attachment; a parameter change comes
 * back through the attachment's callback, which sets the toggles silently so that no click is
 * raised in return. This needs a parameter whose plain values are the choice indices 0, 1, 2 and
 * so on.
 */
#include "ButtonGroup.h"

#include <atomic>

namespace rk
{
    namespace
    {
        // Process-wide, so no two groups share a radio group.
        std::atomic<int> nextRadioGroupId { 39680 };
    }

    ButtonGroup::ButtonGroup (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                              const juce::String& name)
    {
        setTitle (name);
        setDescription (name);
        setFocusContainerType (juce::Component::FocusContainerType::focusContainer);

        parameter = state.getParameter (parameterID);

        if (parameter == nullptr)
            return;

        // EditorBase::getControlParameterIndex climbs the parents to find this property, so one
        // entry on the group serves all its buttons.
        if (parameter->getParameterIndex() >= 0)
            getProperties().set ("rkControlParameterIndex", parameter->getParameterIndex());

        const auto choices = parameter->getAllValueStrings();
        const auto radioGroupId = nextRadioGroupId.fetch_add (1);

        for (int i = 0; i < choices.size(); ++i)
        {
            const auto& choice = choices[i];
            auto button = std::make_unique<ArtButton> (choice);
            button->setButtonText (choice);
            button->setTitle (choice);
            button->setDescription (name + ": " + choice);
            button->setClickingTogglesState (true);
            button->setRadioGroupId (radioGroupId, juce::dontSendNotification);
            button->setConnectedEdges ((i < choices.size() - 1 ? juce::Button::ConnectedOnRight : 0)
                                       | (i > 0 ? juce::Button::ConnectedOnLeft : 0));

            auto* raw = button.get();
            // The click that turns one radio button on also reaches the one it turns off; the
            // toggle test stops that one from writing its own index.
            button->onClick = [this, raw, i]
            {
                if (attachment != nullptr && raw->getToggleState())
                    attachment->setValueAsCompleteGesture (float (i));
            };

            addAndMakeVisible (*button);
            buttons.push_back (std::move (button));
        }

        attachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float v)
        {
            for (size_t i = 0; i < buttons.size(); ++i)
                buttons[i]->setToggleState (juce::roundToInt (v) == int (i), juce::dontSendNotification);
        }, state.undoManager);

        // Runs the callback once with the current value, so the right button is lit before any
        // change arrives.
        attachment->sendInitialUpdate();
    }

    ButtonGroup::~ButtonGroup()
    {
        // The callback walks the buttons, so the attachment goes while they still exist.
        attachment.reset();
    }

    void ButtonGroup::setArt (ArtSet* art)
    {
        for (auto& button : buttons)
        {
            button->art = art;
            button->repaint();
        }
    }

    void ButtonGroup::setHelpText (const juce::String& text)
    {
        // The qualified name reaches the base version; a plain call would recurse.
        Component::setHelpText (text);

        for (auto& button : buttons)
            button->setHelpText (text);
    }

    void ButtonGroup::setVertical (bool shouldBeVertical)
    {
        vertical = shouldBeVertical;
        // The bounds have not changed, so the layout has to be run by hand.
        resized();
    }

    void ButtonGroup::resized()
    {
        if (buttons.empty())
            return;

        auto b = getLocalBounds();
        // Decided once, before the loop shrinks b, so the direction cannot flip halfway.
        const auto stacked = vertical || b.getHeight() > b.getWidth();
        const auto n = int (buttons.size());

        // Integer shares: rounding leftovers go to the later buttons.
        for (int i = 0; i < n; ++i)
        {
            // Dividing what is left by the buttons still to place fills the area exactly: 100 px
            // for 3 buttons gives 33, 33 and 34.
            const auto share = (stacked ? b.getHeight() : b.getWidth()) / (n - i);
            buttons[size_t (i)]->setBounds (stacked ? b.removeFromTop (share) : b.removeFromLeft (share));
        }
    }
}
