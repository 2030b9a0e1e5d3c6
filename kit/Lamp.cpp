/*
 * Shows a small state number as a coloured light and keeps a spoken description in step with it.
 * setState stores the number and words, tells assistive technology and asks for a repaint; paint
 * then picks a picture frame or draws circles.
 */
#include "Lamp.h"
#include "Palette.h"

namespace rk
{
    Lamp::Lamp (const juce::String& name)
    {
        setTitle (name);
        // Matches what setState builds for state 0 with empty words, so such a first call changes
        // nothing.
        setDescription (name + ": off");
        setInterceptsMouseClicks (false, false);
    }

    void Lamp::setState (int newState, const juce::String& words)
    {
        const auto description = getTitle() + ": " + (words.isEmpty() ? juce::String ("off") : words);

        if (newState == state && description == getDescription())
            return;

        state = newState;
        // The new description must be in place before the event goes out, because a screen reader
        // may read it in response.
        setDescription (description);

        if (auto* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);

        repaint();
    }

    void Lamp::paint (juce::Graphics& g)
    {
        // Folding other values, negative ones included, into 3 also keeps the colour index below
        // within its four entries.
        const auto frame = (state == 0 || state == 1 || state == 2) ? state : 3;
        const auto bounds = getLocalBounds().toFloat();

        if (art != nullptr && art->lamp != nullptr)
        {
            // With a three-frame strip the last index is 2, so state 3 shows the same frame as
            // state 2.
            const auto frames = art->frameCount ("lamp", 3);

            if (art->lamp->drawFrame (g, bounds, art->renderScale (g), juce::jmin (frames - 1, frame), frames))
                return;
        }

        const juce::Colour colours[] = { palette::rim, palette::amber, palette::green, palette::accent };
        const auto colour = colours[frame];
        // The light is sized by the shorter side and centred: a 20 by 10 area gives d = 10 and a
        // circle 7.6 wide starting at x 6.2.
        const auto d = juce::jmin (bounds.getWidth(), bounds.getHeight());
        const juce::Rectangle<float> circle (bounds.getX() + (bounds.getWidth() - d) / 2.0f + 0.12f * d,
                                             bounds.getY() + (bounds.getHeight() - d) / 2.0f + 0.12f * d,
                                             0.76f * d, 0.76f * d);

        g.setColour (colour);
        g.fillEllipse (circle);

        if (state != 0)
        {
            g.setColour (colour.withAlpha (0.25f));
            g.fillEllipse (circle.expanded (0.14f * d));
        }

        g.setColour (palette::ink.withAlpha (0.6f));
        g.drawEllipse (circle, juce::jmax (1.0f, 0.06f * d));
    }

    std::unique_ptr<juce::AccessibilityHandler> Lamp::createAccessibilityHandler()
    {
        return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
    }
}
