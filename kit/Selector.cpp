/*
 * Shows a combo box's choice as one frame of a picture strip and, in stepping mode, turns clicks
 * into moves through the list. setArt names the picture and hides the box's own text when it is
 * found; paint falls back to the plain box when the strip can't be drawn.
 */
#include "Selector.h"
#include "Palette.h"

namespace rk
{
    Selector::Selector (const juce::String& name, int modeToUse)
        : mode (modeToUse)
    {
        setTitle (name);
        setDescription (name);
    }

    void Selector::setArt (ArtSet* newArt, const juce::String& newArtName)
    {
        art = newArt;
        // The text colour is chosen only here, so call setArt again if the picture appears in the
        // store later.
        artName = newArtName;
        // The strip carries the visible text.
        setColour (juce::ComboBox::textColourId, hasArt() ? juce::Colours::transparentBlack : palette::paper);
        repaint();
    }

    bool Selector::hasArt() const
    {
        return art != nullptr && art->store != nullptr && art->store->find (artName) != nullptr;
    }

    void Selector::paint (juce::Graphics& g)
    {
        if (hasArt())
        {
            const auto found = art->lookupPath ("frames." + artName);
            const auto frames = found.isVoid() ? juce::jmax (1, getNumItems()) : juce::jmax (1, int (found));
            // No selection gives -1, drawn as frame 0. The index is capped below: item 4 of a
            // three-frame strip shows frame 2.
            const auto index = juce::jmax (0, getSelectedItemIndex());

            if (art->find (artName)->drawFrame (g, getLocalBounds().toFloat(), art->renderScale (g),
                                                juce::jmin (frames - 1, index), frames))
                return;
        }

        juce::ComboBox::paint (g);
    }

    void Selector::mouseDown (const juce::MouseEvent& e)
    {
        if (mode == steppingMode && isEnabled())
        {
            // An empty list must not reach the modulo below. With four items, index 3 wraps to (3
            // + 1) % 4 = 0.
            if (! e.mods.isRightButtonDown() && getNumItems() > 0)
            {
                // Nothing selected counts as -1, so the first item follows.
                setSelectedItemIndex ((getSelectedItemIndex() + 1) % getNumItems(), juce::sendNotificationSync);
                return;
            }

            // The framework's box ignores right clicks; here they are the way to the whole list.
            if (e.mods.isRightButtonDown())
            {
                showPopup();
                return;
            }
        }

        juce::ComboBox::mouseDown (e);
    }
}
