/*
 * Works out how visible a small value plate is at a given clock time and paints it at that
 * strength. The owner reports the start and end of a turn, then calls the update regularly; that
 * call alone changes the opacity and the text, and its result says whether the plate's area needs
 * painting again. Painting only reads what the last update left, so a turn that has just ended
 * shows no change until the next one.
 */
#include "ValueTag.h"

#include "Palette.h"

namespace vorl
{
    namespace
    {
        // The plate, in design px: beside the knob's face, as tall as a line of its lettering.
        constexpr float gap = 16.0f, width = 60.0f, height = 22.0f, corner = 4.0f;
        constexpr float outline = 1.6f, rivet = 1.4f, lettering = 15.0f;
        const juce::Point<float> shadowOffset { 1.5f, 2.0f };

        // The brass of the name plate on the vice, lit from above.
        const juce::Colour brassTop { 0xffe3c177 }, brassBottom { 0xff8a6a30 }, shine { 0x80fff2c0 };
    }

    void ValueTag::setUp (juce::Rectangle<float> knobFace)
    {
        bounds = knobFace.isEmpty() ? juce::Rectangle<float>()
                                    : juce::Rectangle<float> (knobFace.getRight() + gap, knobFace.getCentreY() - height / 2.0f,
                                                              width, height);
    }

    void ValueTag::letGo (double clockSeconds) noexcept
    {
        held = false;
        used = true;
        lastUse = clockSeconds;
    }

    bool ValueTag::update (double clockSeconds, const juce::String& text)
    {
        auto next = 0.0f;

        if (held)
        {
            next = 1.0f;
        }
        else if (used)
        {
            const auto age = clockSeconds - lastUse;
            // Full for the first second, then a straight fall over a quarter: at an age of 1.125 s
            // this gives 0.5, at 1.25 s it gives 0 and the tag goes to rest.
            next = age < holdSeconds ? 1.0f : float (1.0 - (age - holdSeconds) / fadeSeconds);

            if (next <= 0.0f)
            {
                next = 0.0f;
                used = false;
            }
        }

        if (bounds.isEmpty())
            next = 0.0f;

        // Must be compared before alpha is overwritten. The step down to 0 counts as a change, so
        // the owner repaints once more and the plate is erased; new text counts only while it can
        // be seen.
        const auto changed = next != alpha || (next > 0.0f && text != shown);
        alpha = next;

        if (next > 0.0f)
            shown = text;

        return changed;
    }

    juce::Rectangle<float> ValueTag::area() const noexcept
    {
        return bounds.getUnion (bounds + shadowOffset).expanded (1.0f);
    }

    void ValueTag::draw (juce::Graphics& g) const
    {
        if (alpha <= 0.0f || bounds.isEmpty())
            return;

        // One layer, so that the parts fade together rather than showing through each other.
        const auto fading = alpha < 1.0f;

        if (fading)
            g.beginTransparencyLayer (alpha);

        g.setColour (juce::Colours::black.withAlpha (0.22f));
        g.fillRoundedRectangle (bounds + shadowOffset, corner);

        g.setGradientFill (juce::ColourGradient::vertical (brassTop, bounds.getY(), brassBottom, bounds.getBottom()));
        g.fillRoundedRectangle (bounds, corner);

        const auto inside = bounds.reduced (outline);
        g.setColour (shine);
        g.drawHorizontalLine (juce::roundToInt (inside.getY()), inside.getX() + corner, inside.getRight() - corner);

        g.setColour (rk::palette::ink);
        // The stroke is centred on its path, so moving the path in by half the outline keeps the
        // ink within the plate.
        g.drawRoundedRectangle (bounds.reduced (outline / 2.0f), corner - outline / 2.0f, outline);

        const auto y = bounds.getCentreY();
        for (const auto x : { bounds.getX() + 5.5f, bounds.getRight() - 5.5f })
            g.fillEllipse (x - rivet, y - rivet, 2.0f * rivet, 2.0f * rivet);

        g.setFont (juce::Font (lettering, juce::Font::bold));
        g.drawText (shown, bounds.reduced (10.0f, 0.0f), juce::Justification::centred, false);

        if (fading)
            g.endTransparencyLayer();
    }
}
