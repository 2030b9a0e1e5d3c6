/*
 * Gives the controls their pictures and their layout data from one ArtStore. The constructor looks
 * up the well-known pictures once, while find serves any other name. The settings methods go
 * through lookupPath, which searches the documents from last to first, and return the caller's
 * fallback when a value is absent. drawGlyphText uses the glyph strip and its character order to
 * draw text, and turns to an ordinary font when the strip cannot be used.
 */
#include "ArtSet.h"

namespace rk
{
    namespace
    {
        constexpr float radiansPerDegree = 0.017453292f;

        // At least four entries are needed, as layout reads indices 0 to 3; further ones are
        // ignored.
        bool isRectangleArray (const juce::var& value)
        {
            const auto* array = value.getArray();
            return array != nullptr && array->size() > 3;
        }
    }

    ArtSet::ArtSet (ArtStore* storeToUse)
        : store (storeToUse)
    {
        if (store == nullptr)
            return;

        knob = store->find ("knob");
        toggle = store->find ("toggle");
        button = store->find ("button");
        lamp = store->find ("lamp");
        bezel = store->find ("bezel");
        glyphs = store->find ("glyphs");
        panel = store->find ("panel");
        lettering = store->find ("lettering");
        selector = store->find ("selector");
        documents = store->getDocuments();
    }

    ArtImage* ArtSet::find (const juce::String& stem) const
    {
        return store != nullptr ? store->find (stem) : nullptr;
    }

    float ArtSet::renderScale (juce::Graphics& g) const
    {
        // Pixels per design unit: a display factor of 2 with a designScale of 0.75 gives 1.5, for
        // which ArtImage wants the 2x density.
        return g.getInternalContext().getPhysicalPixelScaleFactor() * designScale;
    }

    juce::var ArtSet::lookupPath (const juce::String& path) const
    {
        const auto keys = juce::StringArray::fromTokens (path, ".", {});

        // A later document overrides an earlier one, but path by path: a value missing from the
        // last document is still found in one before it.
        for (auto document = documents.rbegin(); document != documents.rend(); ++document)
        {
            auto value = *document;
            auto resolved = true;

            for (const auto& key : keys)
            {
                auto* object = value.getDynamicObject();

                // Also ends the walk when a key leads into a plain value, such as a number,
                // instead of an object.
                if (object == nullptr || ! object->hasProperty (key))
                {
                    resolved = false;
                    break;
                }

                value = object->getProperty (key);
            }

            // A void value counts as absent, so the search moves on to the next document.
            if (resolved && ! value.isVoid())
                return value;
        }

        return {};
    }

    juce::Rectangle<float> ArtSet::layout (const juce::String& name, juce::Rectangle<float> fallback) const
    {
        const auto value = lookupPath ("layout." + name);

        if (! isRectangleArray (value))
            return fallback;

        return { float (value[0]), float (value[1]), float (value[2]), float (value[3]) };
    }

    bool ArtSet::hasLayout (const juce::String& name) const
    {
        return isRectangleArray (lookupPath ("layout." + name));
    }

    int ArtSet::frameCount (const juce::String& name, int fallback) const
    {
        const auto value = lookupPath ("frames." + name);

        if (value.isVoid())
            return fallback;

        // Zero, negative or non-numeric entries become 1, so callers can divide by the count.
        return juce::jmax (1, int (value));
    }

    juce::String ArtSet::glyphOrder (const juce::String& fallback) const
    {
        const auto value = lookupPath ("glyphs.order");
        return value.isVoid() ? fallback : value.toString();
    }

    std::pair<float, float> ArtSet::knobAngles (std::pair<float, float> fallback) const
    {
        const auto startDegrees = lookupPath ("knob.startDegrees");
        const auto endDegrees = lookupPath ("knob.endDegrees");

        // Both angles must be present; a single one is dropped rather than mixed with half of the
        // fallback.
        if (startDegrees.isVoid() || endDegrees.isVoid())
            return fallback;

        const auto start = float (startDegrees) * radiansPerDegree;
        // The end never lies below the start: -135 and 135 degrees give about -2.356 and 2.356,
        // while 30 and 10 give 0.524 twice.
        return { start, juce::jmax (float (endDegrees) * radiansPerDegree, start) };
    }

    std::pair<int, int> ArtSet::designSize (std::pair<int, int> fallback) const
    {
        const auto width = lookupPath ("design.width");
        const auto height = lookupPath ("design.height");

        if (width.isVoid() || height.isVoid())
            return fallback;

        return { int (width), int (height) };
    }

    // Returns the width of the drawn glyph run, or the full width of the area when the font is
    // used, however short the text.
    float drawGlyphText (juce::Graphics& g, const ArtSet& art, const juce::String& text,
                         juce::Rectangle<float> area, juce::Justification justification,
                         float renderScale, juce::Colour fallbackColour)
    {
        if (art.glyphs != nullptr && text.isNotEmpty())
        {
            const auto order = art.glyphOrder ("0123456789.-+ ");
            const auto image = art.glyphs->getImage (renderScale);

            if (image.isValid() && order.isNotEmpty())
            {
                // The strip holds one equal cell per character of order: 140 pixels with the 14
                // default characters give cells of 10.
                const auto cellWidth = image.getWidth() / order.length();
                const auto cellHeight = image.getHeight();

                if (cellWidth > 0 && cellHeight > 0)
                {
                    // Glyphs are scaled to fill the height of the area. A 10 x 20 cell in an area
                    // 40 high advances by 20, so "-12" measures 60 and, centred in a width of 100,
                    // starts 20 in.
                    const auto advance = area.getHeight() / float (cellHeight) * float (cellWidth);
                    const auto total = float (text.length()) * advance;
                    auto x = area.getX();

                    // Any other justification starts at the left edge. Text wider than the area is
                    // not shrunk, so when centred it runs over both sides.
                    if (justification.testFlags (juce::Justification::horizontallyCentred))
                        x += (area.getWidth() - total) / 2.0f;
                    else if (justification.testFlags (juce::Justification::right))
                        x += area.getWidth() - total;

                    juce::Graphics::ScopedSaveState saved (g);
                    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

                    for (auto p = text.getCharPointer(); ! p.isEmpty();)
                    {
                        const auto c = p.getAndAdvance();
                        auto index = order.indexOfChar (c);

                        // The exact character is tried first, so a strip with lower-case cells
                        // uses them, and one with capitals only still serves lower-case text.
                        if (index < 0)
                            index = order.indexOfChar (juce::CharacterFunctions::toUpperCase (c));

                        if (index >= 0)
                        {
                            const auto cell = image.getClippedImage ({ index * cellWidth, 0, cellWidth, cellHeight });
                            g.drawImage (cell, { x, area.getY(), advance, area.getHeight() },
                                         juce::RectanglePlacement::stretchToFit);
                        }

                        // Advances even for a character the strip lacks, which leaves a gap and
                        // keeps the run equal to total.
                        x += advance;
                    }

                    return total;
                }
            }
        }

        // Reached when there is no glyph picture, when it fails to decode, or when the order or
        // cell size is empty.
        g.setColour (fallbackColour);
        g.setFont (juce::Font (area.getHeight()));
        g.drawText (text, area, justification, false);
        return area.getWidth();
    }
}
