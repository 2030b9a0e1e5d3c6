#pragma once

#include "EditorMath.h"
#include "Resampler.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace vorl
{
    // The point (design px) moved by less than half a device pixel so that it lands on a whole
    // device pixel, given the design-to-component transform and the device px per component px.
    juce::Point<float> snapToDevice (juce::Point<float> design, const juce::AffineTransform& designToComponent,
                                     float physicalScale);

    // Pictures resampled once into device pixels and drawn again as whole-pixel copies. A picture
    // is kept under its source, the linear part of its source-to-device transform and the
    // sub-pixel phase of its translation, so that the same picture moved by whole device pixels
    // is the same entry. A key seen for the first time is drawn directly (most positions of a
    // moving layer are drawn once); from the second time it is kept. When the kept bytes would
    // pass the budget, the entries drawn least recently go first. A large picture that is
    // resampled is drawn only through the blocks of the window that its non-transparent cells
    // reach, so that its empty stretches cost the renderer nothing; a picture with a transparent
    // margin is resampled by the editor's own bilinear sampler, one row of blocks at a time, and
    // only the blocks that came out with pixels are blended. Message thread only.
    class SpriteCache
    {
    public:
        explicit SpriteCache (juce::int64 budgetBytes) : budget (budgetBytes) {}

        // Draws source (a picture or a part of one, named by identity and variant) through
        // sourceToUser into g, whose context has physicalScale device px per user px and sits on
        // whole device pixels. The result is what g.drawImageTransformed would draw, give or
        // take the rounding of one more 8-bit blend.
        void draw (juce::Graphics& g, const void* identity, int variant, const juce::Image& source,
                   const juce::AffineTransform& sourceToUser, float physicalScale);

        void clear();
        juce::int64 bytes() const noexcept { return kept + occupancyBytes + bandBytes; }
        juce::int64 keptBytes() const noexcept { return kept; }  // the pictures alone, within the budget
        int size() const noexcept { return int (entries.size()); }
        int hits = 0, misses = 0;  // draws from a kept picture, draws that resampled

    private:
        struct Key
        {
            const void* identity = nullptr;
            int variant = 0;
            int width = 0, height = 0;
            float m00 = 0, m01 = 0, m10 = 0, m11 = 0;  // source px to device px
            float tx = 0, ty = 0;

            // Whether other is this key moved by whole device pixels; the move when it is.
            bool matches (const Key& other, juce::Point<int>& shift) const noexcept;
        };

        struct Entry
        {
            Key key;
            juce::Image pixels;
            juce::Point<int> origin;  // device px of pixels' top-left corner for key's translation
            juce::uint64 lastUse = 0;
        };

        // Which cells of a source hold a pixel that is not transparent, as a summed-area table:
        // cells of cellSize px, (columns + 1) x (rows + 1) counts.
        struct Occupancy
        {
            int columns = 0, rows = 0;
            int clearMargin = 0;  // transparent texels along the source's edges
            std::vector<int> sums;
            std::vector<std::uint8_t> reach;  // per cell: a cell at or right of or below it is used

            resampler::Reach reachOf() const noexcept { return { reach.data(), columns, rows }; }

            bool any (int x0, int y0, int x1, int y1) const noexcept;  // cells [x0, x1) x [y0, y1)
            bool meets (juce::Rectangle<float> sourceArea) const noexcept;  // any cell the area touches
        };

        static constexpr int cellSize = 1 << resampler::Reach::cellShift;
        static constexpr int blockSize = 32;  // device px of the blocks a sparse draw goes through
        static constexpr int bandBlock = 16;  // device px of the blocks a picture is resampled in by the editor

        void drawDirect (juce::Graphics&, const void* identity, int variant, const juce::Image& source,
                         const juce::AffineTransform& sourceToUser, float physicalScale);
        const Occupancy& occupancyOf (const void* identity, int variant, const juce::Image& source);
        void evictFor (juce::int64 bytesNeeded);
        void drawResampled (juce::Graphics&, const Occupancy&, const juce::Image& source,
                            const juce::AffineTransform& sourceToUser, float physicalScale, juce::Rectangle<int> userArea);

        juce::int64 budget;
        juce::int64 kept = 0;
        juce::uint64 useClock = 0;
        std::vector<Entry> entries;
        std::vector<Key> seen;  // keys drawn once, most recent last
        std::map<std::tuple<const void*, int, int, int>, Occupancy> occupancy;
        juce::int64 occupancyBytes = 0;
        juce::Image band;  // one row of blocks of a picture resampled for one draw
        juce::int64 bandBytes = 0;
    };
}
