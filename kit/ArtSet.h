#pragma once

#include "ArtStore.h"

namespace rk
{
    // One editor's view of an art store: the standard pieces looked up once, the store's JSON
    // documents, and the editor's current design scale (component pixels per design pixel).
    // Every lookup degrades to its fallback when the art lacks the entry.
    class ArtSet
    {
    public:
        explicit ArtSet (ArtStore* store = nullptr);

        ArtImage* find (const juce::String& stem) const;

        // The context's physical pixel scale times designScale: picks the density to draw.
        float renderScale (juce::Graphics&) const;

        // Value at a dotted path ("layout.knobFace"); "art" documents win over "common" ones,
        // later documents over earlier ones. Void when no document resolves the whole path.
        juce::var lookupPath (const juce::String& path) const;

        // "layout.<name>": an array of at least 4 numbers [x, y, width, height] in design px.
        juce::Rectangle<float> layout (const juce::String& name, juce::Rectangle<float> fallback) const;
        bool hasLayout (const juce::String& name) const;

        // "frames.<name>": frames in the picture's strip; any value below 2 means 1.
        int frameCount (const juce::String& name, int fallback) const;

        // "glyphs.order": the characters of the glyph strip, left to right.
        juce::String glyphOrder (const juce::String& fallback) const;

        // "knob.startDegrees" and "knob.endDegrees" in radians, clockwise from 12 o'clock;
        // the end is never below the start.
        std::pair<float, float> knobAngles (std::pair<float, float> fallback) const;

        // "design.width" and "design.height".
        std::pair<int, int> designSize (std::pair<int, int> fallback) const;

        ArtImage* knob = nullptr;
        ArtImage* toggle = nullptr;
        ArtImage* button = nullptr;
        ArtImage* lamp = nullptr;
        ArtImage* bezel = nullptr;
        ArtImage* glyphs = nullptr;
        ArtImage* panel = nullptr;
        ArtImage* lettering = nullptr;
        ArtImage* selector = nullptr;

        std::vector<juce::var> documents;
        ArtStore* store = nullptr;
        float designScale = 1.0f;
    };

    // Draws text from the "glyphs" strip, each character one cell stretched to the area's full
    // height; unknown characters leave an empty advance. Without glyph art it draws the text in
    // a plain font. Returns the width used.
    float drawGlyphText (juce::Graphics&, const ArtSet&, const juce::String& text,
                         juce::Rectangle<float> area, juce::Justification justification,
                         float renderScale, juce::Colour fallbackColour);
}
