#include "SpriteCache.h"

#include <algorithm>

namespace vorl
{
    namespace
    {
        constexpr size_t seenKeys = 192;

        // Whether the renderer draws through this transform (source px to device px) as a plain
        // copy: a translation, off whole pixels by less than 1/8 px.
        bool isCopy (const juce::AffineTransform& t)
        {
            const auto tolerance = 0.002f;

            if (std::abs (t.mat01) >= tolerance || std::abs (t.mat10) >= tolerance
                || std::abs (t.mat00 - 1.0f) >= tolerance || std::abs (t.mat11 - 1.0f) >= tolerance)
                return false;

            const auto tx = int (t.getTranslationX() * 256.0f);
            const auto ty = int (t.getTranslationY() * 256.0f);
            return ((tx | ty) & 224) == 0;
        }

        juce::int64 bytesOf (const juce::Image& image)
        {
            return juce::int64 (juce::Image::BitmapData (image, juce::Image::BitmapData::readOnly).lineStride)
                 * image.getHeight();
        }
    }

    juce::Point<float> snapToDevice (juce::Point<float> design, const juce::AffineTransform& designToComponent,
                                     float physicalScale)
    {
        if (! (physicalScale > 0.0f))
            return design;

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

        if (wasSeen == seen.end())
        {
            if (seen.size() >= seenKeys)
                seen.erase (seen.begin());

            seen.push_back (key);
            g.drawImageTransformed (source, sourceToUser);
            return;
        }

        seen.erase (wasSeen);
        const auto device = source.getBounds().toFloat().transformedBy (toDevice).getSmallestIntegerContainer().expanded (1);
        const auto needed = juce::int64 (device.getWidth()) * device.getHeight() * 4;

        if (device.isEmpty() || needed > budget)
        {
            g.drawImageTransformed (source, sourceToUser);
            return;
        }

        evictFor (needed);
        Entry e;
        e.key = key;
        e.origin = device.getPosition();
        e.lastUse = useClock;
        e.pixels = juce::Image (juce::Image::ARGB, device.getWidth(), device.getHeight(), true);

        {
            juce::Graphics pg (e.pixels);
            pg.drawImageTransformed (source, toDevice.translated (float (-device.getX()), float (-device.getY())));
        }

        kept += bytesOf (e.pixels);
        entries.push_back (std::move (e));
        shift = {};
        blit (entries.back());
    }

    void SpriteCache::evictFor (juce::int64 bytesNeeded)
    {
        while (! entries.empty() && kept + bytesNeeded > budget)
        {
            const auto oldest = std::min_element (entries.begin(), entries.end(),
                                                  [] (const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
            kept -= bytesOf (oldest->pixels);
            std::iter_swap (oldest, entries.end() - 1);
            entries.pop_back();
        }
    }

    void SpriteCache::clear()
    {
        entries.clear();
        seen.clear();
        kept = 0;
        hits = misses = 0;
    }
}
