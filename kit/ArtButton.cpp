/*
 * Paints a button from the pictures of an ArtSet. The frame comes first, then a caption from the
 * words strip or, failing that, from drawGlyphText; without button art the stock JUCE painting
 * takes over.
 */
#include "ArtButton.h"
#include "LookAndFeel.h"
#include "Palette.h"

namespace rk
{
    ArtButton::ArtButton (const juce::String& name)
        : juce::TextButton (name)
    {
        setTitle (name);
        setDescription (name);
    }

    void ArtButton::setWords (int index, int count)
    {
        wordIndex = index;
        wordCount = count;
        repaint();
    }

    void ArtButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
    {
        if (art == nullptr || art->button == nullptr)
        {
            juce::TextButton::paintButton (g, highlighted, down);
            return;
        }

        const auto r = getLocalBounds().toFloat();
        const auto scale = art->renderScale (g);
        const auto frames = art->frameCount ("button", 2);
        // A toggled-on button shows the same frame as a pressed one.
        art->button->drawFrame (g, r, scale, LookAndFeel::buttonFrame (frames, down || getToggleState(), highlighted), frames);

        if (wordIndex >= 0 && wordCount > 0)
        {
            // When the set has no words strip, the caption falls through to the button text below.
            if (auto* words = art->find ("words"))
            {
                words->drawFrame (g, r, scale, wordIndex, wordCount);
                return;
            }
        }

        // A centred box of 80% by 40%: a 200 x 50 button gets its caption at x 20 to 180, y 15 to
        // 35.
        const juce::Rectangle<float> caption (r.getX() + 0.1f * r.getWidth(), r.getY() + 0.3f * r.getHeight(),
                                              juce::jmax (0.0f, 0.8f * r.getWidth()), juce::jmax (0.0f, 0.4f * r.getHeight()));
        drawGlyphText (g, *art, getButtonText(), caption, juce::Justification::centred, scale,
                       getToggleState() ? palette::ink : palette::paper);
    }
}
