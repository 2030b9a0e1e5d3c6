/*
 * Draws pictures through a transform and keeps the device pixels of those that come back, so that
 * a repeat is a plain copy. draw looks for a kept entry, then for the key in seen: a first sight
 * is drawn by drawDirect, a second is rendered, kept and copied. Both ways share one occupancy
 * table per picture, which tells which parts hold anything to sample. Keys hold an address, a
 * variant, a size and the transform, not the pixels, so a picture whose content changes needs
 * another variant or a call of clear.
 */
#include "SpriteCache.h"

#include "Resampler.h"

#include <algorithm>

namespace vorl
{
    namespace
    {
        // Once full, seen drops its oldest key, so a picture that returns after 192 other new ones
        // counts as new again.
        constexpr size_t seenKeys = 192;

        // Whether the renderer draws through this transform (source px to device px) as a plain
        // copy: a translation, off whole pixels by less than 1/8 px.
        bool isCopy (const juce::AffineTransform& t)
        {
            const auto tolerance = 0.002f;

            if (std::abs (t.mat01) >= tolerance || std::abs (t.mat10) >= tolerance
                || std::abs (t.mat00 - 1.0f) >= tolerance || std::abs (t.mat11 - 1.0f) >= tolerance)
                return false;

            // In 1/256 px; the bits of 224 are the fraction's 1/8, 1/4 and 1/2. An offset of 0.1
            // gives 25 and passes, 0.2 gives 51 and fails, and -0.05 gives -12, whose upper bits
            // are set, and fails too.
            const auto tx = int (t.getTranslationX() * 256.0f);
            const auto ty = int (t.getTranslationY() * 256.0f);
            return ((tx | ty) & 224) == 0;
        }

        juce::int64 bytesOf (const juce::Image& image)
        {
            // The line stride counts any padding of the rows; evictFor subtracts the same figure
            // that draw added, so kept stays exact.
            return juce::int64 (juce::Image::BitmapData (image, juce::Image::BitmapData::readOnly).lineStride)
                 * image.getHeight();
        }
    }

    juce::Point<float> snapToDevice (juce::Point<float> design, const juce::AffineTransform& designToComponent,
                                     float physicalScale)
    {
        if (! (physicalScale > 0.0f))
            return design;

        // For example, at scale 2 with no transform, 10.3 becomes 20.6, rounds to 21 and returns
        // as 10.5.
        auto device = design.transformedBy (designToComponent) * physicalScale;
        device = { std::round (device.x), std::round (device.y) };
        return (device / physicalScale).transformedBy (designToComponent.inverted());
    }

    bool SpriteCache::Key::matches (const Key& other, juce::Point<int>& shift) const noexcept
    {
        const auto linear = 1.0e-5f;
        const auto phase = 1.0f / 256.0f;

        if (identity != other.identity || variant != other.variant || width != other.width || height != other.height
            || std::abs (m00 - other.m00) > linear || std::abs (m01 - other.m01) > linear
            || std::abs (m10 - other.m10) > linear || std::abs (m11 - other.m11) > linear)
            return false;

        // Placements a whole number of pixels apart share one entry: a kept tx of 10.25 serves
        // 13.25 with a shift of 3, but not 13.5, which lies differently between the pixels.
        const auto dx = other.tx - tx, dy = other.ty - ty;
        const auto sx = std::round (dx), sy = std::round (dy);

        if (std::abs (dx - sx) > phase || std::abs (dy - sy) > phase)
            return false;

        shift = { int (sx), int (sy) };
        return true;
    }

    void SpriteCache::draw (juce::Graphics& g, const void* identity, int variant, const juce::Image& source,
                            const juce::AffineTransform& sourceToUser, float physicalScale)
    {
        const auto toDevice = sourceToUser.scaled (physicalScale);

        if (! (physicalScale > 0.0f) || ! source.isValid() || isCopy (toDevice))
        {
            g.drawImageTransformed (source, sourceToUser);
            return;
        }

        const Key key { identity, variant, source.getWidth(), source.getHeight(),
                        toDevice.mat00, toDevice.mat01, toDevice.mat10, toDevice.mat11,
                        toDevice.getTranslationX(), toDevice.getTranslationY() };
        juce::Point<int> shift;
        ++useClock;

        const auto blit = [&] (const Entry& e)
        {
            // A nudge of 1/64 px keeps rounding in the scale from putting a whole-pixel offset
            // just below the pixel, which the renderer would resample.
            const auto nudge = 1.0f / 64.0f;
            const auto at = e.origin + shift;
            g.drawImageTransformed (e.pixels, juce::AffineTransform::translation (float (at.x) + nudge, float (at.y) + nudge)
                                                  .scaled (1.0f / physicalScale));
        };

        for (auto& e : entries)
        {
            if (e.key.matches (key, shift))
            {
                e.lastUse = useClock;
                ++hits;
                blit (e);
                return;
            }
        }

        ++misses;
        const auto wasSeen = std::find_if (seen.begin(), seen.end(), [&] (const Key& k) { return k.matches (key, shift); });

        // The first sight is just noted, so a transform that changes with each frame fills no
        // memory with pictures used once.
        if (wasSeen == seen.end())
        {
            if (seen.size() >= seenKeys)
                seen.erase (seen.begin());

            seen.push_back (key);
            drawDirect (g, identity, variant, source, sourceToUser, physicalScale);
            return;
        }

        seen.erase (wasSeen);
        const auto device = source.getBounds().toFloat().transformedBy (toDevice).getSmallestIntegerContainer().expanded (1);
        const auto needed = juce::int64 (device.getWidth()) * device.getHeight() * 4;

        // A picture larger than the whole budget is drawn directly, since evicting everything
        // would still not make room.
        if (device.isEmpty() || needed > budget)
        {
            drawDirect (g, identity, variant, source, sourceToUser, physicalScale);
            return;
        }

        evictFor (needed);
        Entry e;
        e.key = key;
        e.origin = device.getPosition();
        e.lastUse = useClock;
        // Starts transparent, because the Graphics branch below blends onto what is there.
        e.pixels = juce::Image (juce::Image::ARGB, device.getWidth(), device.getHeight(), true);

        // Pictures in other formats, or with content too near the edge, are left to the renderer,
        // whose edge handling resample does not copy.
        if (source.getFormat() == juce::Image::ARGB
            && occupancyOf (identity, variant, source).clearMargin >= resampler::clearMarginFor (toDevice))
        {
            const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
            juce::Image::BitmapData to (e.pixels, juce::Image::BitmapData::writeOnly);
            resampler::resample (from, toDevice.inverted(), to, device.getPosition(), device,
                                 occupancyOf (identity, variant, source).reachOf());
        }
        else
        {
            juce::Graphics pg (e.pixels);
            pg.drawImageTransformed (source, toDevice.translated (float (-device.getX()), float (-device.getY())));
        }

        kept += bytesOf (e.pixels);
        entries.push_back (std::move (e));
        // The search through seen may have set shift, which blit reads when called; the new entry
        // was rendered at this very place.
        shift = {};
        blit (entries.back());
    }

    bool SpriteCache::Occupancy::any (int x0, int y0, int x1, int y1) const noexcept
    {
        x0 = juce::jlimit (0, columns, x0);
        x1 = juce::jlimit (0, columns, x1);
        y0 = juce::jlimit (0, rows, y0);
        y1 = juce::jlimit (0, rows, y1);

        if (x0 >= x1 || y0 >= y1)
            return false;

        const auto at = [this] (int x, int y) { return sums[size_t (y * (columns + 1) + x)]; };
        // Inclusion and exclusion: sums at (x, y) counts the used cells above and left of it, and
        // the corner taken off twice is added back. The end cells x1 and y1 are not counted.
        return at (x1, y1) - at (x0, y1) - at (x1, y0) + at (x0, y0) > 0;
    }

    bool SpriteCache::Occupancy::meets (juce::Rectangle<float> sourceArea) const noexcept
    {
        // floor sends a coordinate just below 0 to cell -1, which any clips away, where a plain
        // cast would give cell 0. The 1 added makes the last touched cell part of the range.
        const auto cell = [] (float v) { return int (std::floor (v / float (cellSize))); };
        return any (cell (sourceArea.getX()), cell (sourceArea.getY()), cell (sourceArea.getRight()) + 1,
                    cell (sourceArea.getBottom()) + 1);
    }

    const SpriteCache::Occupancy& SpriteCache::occupancyOf (const void* identity, int variant, const juce::Image& source)
    {
        const auto key = std::make_tuple (identity, variant, source.getWidth(), source.getHeight());

        if (const auto found = occupancy.find (key); found != occupancy.end())
            return found->second;

        Occupancy o;
        o.columns = (source.getWidth() + cellSize - 1) / cellSize;
        o.rows = (source.getHeight() + cellSize - 1) / cellSize;
        // One more row and column, left at 0, so that cells on the top and left edge need no
        // special case.
        o.sums.assign (size_t ((o.columns + 1) * (o.rows + 1)), 0);
        const juce::Image::BitmapData pixels (source, juce::Image::BitmapData::readOnly);
        // Other formats are taken as used throughout and without margin, and their pixels are not
        // read.
        const auto alphaOnly = source.getFormat() != juce::Image::ARGB;

        for (int row = 0; row < o.rows; ++row)
        {
            for (int column = 0; column < o.columns; ++column)
            {
                auto filled = alphaOnly;

                for (int y = row * cellSize; ! filled && y < juce::jmin (source.getHeight(), (row + 1) * cellSize); ++y)
                    for (int x = column * cellSize; ! filled && x < juce::jmin (source.getWidth(), (column + 1) * cellSize); ++x)
                        filled = pixels.getPixelPointer (x, y)[juce::PixelARGB::indexA] != 0;

                const auto w = o.columns + 1;
                // Needs the cells above and to the left done first. A used cell with 2 above, 1 to
                // the left and 1 in both gives 1 + 2 + 1 - 1 = 3.
                o.sums[size_t ((row + 1) * w + column + 1)] = (filled ? 1 : 0) + o.sums[size_t (row * w + column + 1)]
                                                            + o.sums[size_t ((row + 1) * w + column)]
                                                            - o.sums[size_t (row * w + column)];
            }
        }

        o.clearMargin = alphaOnly ? 0 : resampler::clearMarginOf (pixels);
        o.reach.assign (size_t (o.columns * o.rows), 0);

        // Looks at 2 x 2 cells, since a footprint that starts in a cell's last row or column
        // reaches into the next.
        for (int row = 0; row < o.rows; ++row)
            for (int column = 0; column < o.columns; ++column)
                o.reach[size_t (row * o.columns + column)] = o.any (column, row, column + 2, row + 2) ? 1 : 0;

        // Counted apart from kept, so these tables take nothing from the budget that evictFor
        // checks.
        occupancyBytes += juce::int64 (o.reach.size());
        occupancyBytes += juce::int64 (o.sums.size() * sizeof (int));
        return occupancy.emplace (key, std::move (o)).first->second;
    }

    void SpriteCache::drawDirect (juce::Graphics& g, const void* identity, int variant, const juce::Image& source,
                                  const juce::AffineTransform& sourceToUser, float physicalScale)
    {
        // Blocks on whole device pixels need whole user pixels: a display of whole pixel scale.
        const auto wholeScale = std::abs (physicalScale - std::round (physicalScale)) < 0.001f;
        const auto area = source.getBounds().toFloat().transformedBy (sourceToUser).getSmallestIntegerContainer()
                              .getIntersection (g.getClipBounds());
        const auto step = juce::jmax (1, juce::roundToInt (float (blockSize) / physicalScale));

        if (! wholeScale || source.getFormat() != juce::Image::ARGB)
        {
            g.drawImageTransformed (source, sourceToUser);
            return;
        }

        const auto& cells = occupancyOf (identity, variant, source);

        if (cells.clearMargin >= resampler::clearMarginFor (sourceToUser.scaled (physicalScale)))
        {
            if (! area.isEmpty())
                drawResampled (g, cells, source, sourceToUser, physicalScale, area);

            return;
        }

        if (area.getWidth() < 3 * step || area.getHeight() < 3 * step)
        {
            g.drawImageTransformed (source, sourceToUser);
            return;
        }

        const auto toSource = sourceToUser.inverted();
        juce::RectangleList<int> blocks;

        for (int y = area.getY(); y < area.getBottom(); y += step)
        {
            int runStart = -1;

            for (int x = area.getX(); x < area.getRight(); x += step)
            {
                // The block's footprint in the source, with the reach of bilinear sampling.
                const auto block = juce::Rectangle<float> (float (x), float (y), float (step), float (step))
                                       .transformedBy (toSource).expanded (1.5f);
                const auto used = cells.meets (block);

                if (used && runStart < 0)
                    runStart = x;

                if (! used && runStart >= 0)
                {
                    blocks.addWithoutMerging ({ runStart, y, x - runStart, step });
                    runStart = -1;
                }
            }

            if (runStart >= 0)
                blocks.addWithoutMerging ({ runStart, y, area.getRight() - runStart, step });
        }

        if (blocks.isEmpty())
            return;

        juce::Graphics::ScopedSaveState save (g);

        if (g.reduceClipRegion (blocks))
            g.drawImageTransformed (source, sourceToUser);
    }

    void SpriteCache::drawResampled (juce::Graphics& g, const Occupancy& cells, const juce::Image& source,
                                     const juce::AffineTransform& sourceToUser, float physicalScale,
                                     juce::Rectangle<int> userArea)
    {
        const auto scale = juce::roundToInt (physicalScale);
        // A block is a multiple of scale, so its edges fall on whole user pixels and the divisions
        // by scale further down leave no remainder. Were bandBlock 32 and scale 3, step would be
        // 10 and block 30.
        const auto step = juce::jmax (1, bandBlock / scale);  // user px of a block
        const auto block = step * scale;                      // its device px
        const auto toDevice = sourceToUser.scaled (physicalScale);
        const auto toSource = toDevice.inverted();
        const auto device = userArea * scale;
        const auto columns = (device.getWidth() + block - 1) / block;

        // band is kept from call to call and its width does not shrink here. It is not cleared:
        // old pixels stay in it, and the clip to drawn keeps them off the screen.
        if (! band.isValid() || band.getWidth() < columns * block || band.getHeight() < block)
        {
            band = juce::Image (juce::Image::ARGB, juce::jmax (columns * block, band.isValid() ? band.getWidth() : 0), block, false);
            bandBytes = juce::int64 (juce::Image::BitmapData (band, juce::Image::BitmapData::readOnly).lineStride) * block;
        }

        const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);

        for (int y = device.getY(); y < device.getBottom(); y += block)
        {
            juce::RectangleList<int> drawn;

            {
                // Lives in its own scope, so that write access to band ends before band is drawn
                // from.
                juce::Image::BitmapData to (band, juce::Image::BitmapData::writeOnly);

                // Runs of blocks whose footprint in the source, with the reach of bilinear
                // sampling, meets a used cell; each run resampled row by row.
                int runStart = -1;

                // One column past the end, where used stays false, closes a run that reaches the
                // right edge.
                for (int column = 0; column <= columns; ++column)
                {
                    const auto x = device.getX() + column * block;
                    auto used = false;

                    if (column < columns)
                    {
                        const auto reach = juce::Rectangle<int> (x, y, block, block).getIntersection (device)
                                               .toFloat().transformedBy (toSource).expanded (1.5f);
                        used = cells.meets (reach);
                    }

                    if (used && runStart < 0)
                        runStart = x;

                    if (! used && runStart >= 0)
                    {
                        const auto area = juce::Rectangle<int> (runStart, y, x - runStart, block).getIntersection (device);
                        runStart = -1;

                        // Runs that come out wholly transparent are left out of drawn, so the
                        // renderer does not blend them.
                        if (resampler::resample (from, toSource, to, { device.getX(), y }, area, cells.reachOf()))
                            drawn.addWithoutMerging (juce::Rectangle<int> (area.getX() / scale, area.getY() / scale,
                                                                           area.getWidth() / scale, area.getHeight() / scale));
                    }
                }
            }

            if (drawn.isEmpty())
                continue;

            // Drawing has to happen before the next pass, which overwrites band.
            juce::Graphics::ScopedSaveState save (g);

            if (g.reduceClipRegion (drawn))
            {
                const auto nudge = 1.0f / 64.0f;
                g.drawImageTransformed (band, juce::AffineTransform::translation (float (device.getX()) + nudge, float (y) + nudge)
                                                  .scaled (1.0f / physicalScale));
            }
        }
    }

    void SpriteCache::evictFor (juce::int64 bytesNeeded)
    {
        // Drops the least recently used first. With a budget of 100, kept at 90 and 30 needed,
        // entries go until kept is 70 or less. The empty test ends the loop when nothing is left.
        while (! entries.empty() && kept + bytesNeeded > budget)
        {
            const auto oldest = std::min_element (entries.begin(), entries.end(),
                                                  [] (const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
            kept -= bytesOf (oldest->pixels);
            // The last entry takes the free place, so nothing is shifted; the order of entries
            // carries no meaning.
            std::iter_swap (oldest, entries.end() - 1);
            entries.pop_back();
        }
    }

    void SpriteCache::clear()
    {
        // identity is a bare address that a new picture may reuse, so entries, seen and occupancy
        // have to go together.
        entries.clear();
        seen.clear();
        occupancy.clear();
        band = {};
        kept = occupancyBytes = bandBytes = 0;
        hits = misses = 0;
    }
}
