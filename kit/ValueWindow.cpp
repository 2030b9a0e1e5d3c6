/*
 * Draws a short text in a frame and keeps its accessible description in step with it. setText and
 * setMuted store the new state and ask for a repaint only when something changed, so they can be
 * called at a steady rate. paint lays the frame first, then the text in the area from getTextArea.
 */
#include "ValueWindow.h"
#include "Palette.h"

namespace rk
{
    void drawReadoutBox (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerSize)
    {
        g.setColour (palette::ink.darker (0.4f));
        g.fillRoundedRectangle (bounds, cornerSize);
        g.setColour (palette::rim);
        // Half a pixel in, so the one-pixel outline falls wholly inside the bounds.
        g.drawRoundedRectangle (bounds.reduced (0.5f), cornerSize, 1.0f);
    }

    ValueWindow::ValueWindow (const juce::String& name)
    {
        setTitle (name);
        setInterceptsMouseClicks (true, false);
    }

    void ValueWindow::setText (const juce::String& newText, const juce::String& spokenText)
    {
        // The title is part of the description, and the comparison covers both text and
        // description, so a change of title or spoken text alone still gets through.
        const auto description = getTitle() + ": " + (spokenText.isNotEmpty() ? spokenText : newText);

        if (newText == text && description == getDescription())
            return;

        text = newText;
        setDescription (description);

        // There may be no handler yet. Text and description are stored first, so whoever answers
        // the event reads the new ones.
        if (auto* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);

        repaint();
    }

    void ValueWindow::setMuted (bool shouldBeMuted)
    {
        if (shouldBeMuted == muted)
            return;

        muted = shouldBeMuted;
        repaint();
    }

    juce::Rectangle<float> ValueWindow::getTextArea (juce::Rectangle<float> b) const noexcept
    {
        // With the default 0.62, bounds of 100 by 40 at the origin give x 6, y 7.6, width 88 and
        // height 24.8, centred both ways.
        const auto f = textHeightFraction;
        return { b.getX() + 0.06f * b.getWidth(), b.getY() + (1.0f - f) * b.getHeight() / 2.0f,
                 juce::jmax (0.0f, 0.88f * b.getWidth()), juce::jmax (0.0f, f * b.getHeight()) };
    }

    void ValueWindow::paint (juce::Graphics& g)
    {
        const auto bounds = getLocalBounds().toFloat();
        auto framed = false;

        if (art != nullptr && art->bezel != nullptr && getWidth() > 0 && getHeight() > 0)
            framed = art->bezel->draw (g, bounds, art->renderScale (g), juce::RectanglePlacement::stretchToFit);

        // A bezel that failed to draw counts as none, so the box still appears unless there is
        // panel art.
        if (! framed && (art == nullptr || art->panel == nullptr))
            drawReadoutBox (g, bounds, 4.0f);

        if (text.isEmpty())
            return;

        const auto area = getTextArea (bounds);
        const auto colour = muted ? palette::muted : palette::paper;

        if (art != nullptr)
        {
            drawGlyphText (g, *art, text, area, juce::Justification::centred, art->renderScale (g), colour);
        }
        else
        {
            g.setColour (colour);
            g.setFont (juce::Font (area.getHeight()));
            g.drawText (text, area, juce::Justification::centred, false);
        }
    }

    std::unique_ptr<juce::AccessibilityHandler> ValueWindow::createAccessibilityHandler()
    {
        return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
    }
}
