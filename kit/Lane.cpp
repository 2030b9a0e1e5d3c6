/*
 * Draws a level as a horizontal bar with marker lines on top. The setters clamp and store what
 * they are given and request a repaint; paint then derives the geometry from the current bounds
 * through getInnerStrip and getBar. Those two are static and depend only on their arguments, so
 * the same geometry can be computed without a Lane.
 */
#include "Lane.h"
#include "Palette.h"
#include "ValueWindow.h"

#include <cmath>

namespace rk
{
    Lane::Lane (const juce::String& name)
        : fillColour (palette::accent)
    {
        setTitle (name);
        setInterceptsMouseClicks (true, false);
    }

    void Lane::setValue (float newValue, const juce::String& words)
    {
        const auto v = juce::jlimit (0.0f, 1.0f, newValue);

        // Small changes without words are dropped to save repaints. The comparison is with the
        // last accepted value, so slow drift still shows once it adds up: from 0.5, 0.501 is
        // ignored but 0.503 is taken.
        if (std::abs (v - value) < 0.002f && words.isEmpty())
            return;

        value = v;

        // Empty words leave the previous spoken reading in place.
        if (words.isNotEmpty())
            setDescription (getTitle() + ": " + words);

        repaint();
    }

    void Lane::setMarker (int index, float position, juce::Colour colour, const juce::String& label)
    {
        if (index < 0 || index >= maxMarkers)
            return;

        // Replaces whatever the slot held; the final true is what makes paint draw it.
        markers[size_t (index)] = { juce::jlimit (0.0f, 1.0f, position), colour, label, true };
        repaint();
    }

    void Lane::clearMarkers()
    {
        markers.fill ({});
        repaint();
    }

    juce::Rectangle<float> Lane::getInnerStrip (juce::Rectangle<float> b) noexcept
    {
        // The horizontal inset follows the height too.
        const auto inset = 0.22f * b.getHeight();
        // 0.44 is twice the inset factor, one inset for each side. Bounds of 200 by 20 give an
        // inset of 4.4 and a strip of 191.2 by 11.2.
        return { b.getX() + inset, b.getY() + inset,
                 juce::jmax (0.0f, b.getWidth() - 0.44f * b.getHeight()),
                 juce::jmax (0.0f, b.getHeight() - 0.44f * b.getHeight()) };
    }

    juce::Rectangle<float> Lane::getBar (juce::Rectangle<float> inner, float v, bool isBipolar) noexcept
    {
        const auto w = inner.getWidth();

        if (! isBipolar)
            return inner.withWidth (juce::jmax (0.0f, v * w));

        // The bar grows from the middle towards the value, and 0.5 gives no width. In a strip from
        // 0 to 100, 0.25 fills 25 to 50 and 0.75 fills 50 to 75.
        const auto middle = inner.getX() + w / 2.0f;
        const auto end = middle + (v - 0.5f) * w;
        return { juce::jmin (middle, end), inner.getY(), std::abs (v - 0.5f) * w, inner.getHeight() };
    }

    void Lane::paint (juce::Graphics& g)
    {
        const auto bounds = getLocalBounds().toFloat();
        auto framed = false;

        if (art != nullptr && art->bezel != nullptr)
            framed = art->bezel->draw (g, bounds, art->renderScale (g), juce::RectanglePlacement::stretchToFit);

        // With panel art the dark box is left out even when no bezel was drawn, so the panel stays
        // visible behind the bar.
        if (! framed && (art == nullptr || art->panel == nullptr))
            drawReadoutBox (g, bounds, 3.0f);

        const auto inner = getInnerStrip (bounds);

        if (inner.getWidth() <= 0.0f || inner.getHeight() <= 0.0f)
            return;

        g.setColour (fillColour);
        g.fillRect (getBar (inner, value, bipolar));

        for (const auto& marker : markers)
        {
            if (! marker.visible)
                continue;

            // Position is measured on the inner strip like the bar, but the line runs the full
            // height of the bounds, two pixels wide and centred on x.
            const auto x = inner.getX() + marker.position * inner.getWidth();
            g.setColour (marker.colour);
            g.fillRect (x - 1.0f, bounds.getY(), 2.0f, bounds.getHeight());
        }
    }

    std::unique_ptr<juce::AccessibilityHandler> Lane::createAccessibilityHandler()
    {
        return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
    }
}
