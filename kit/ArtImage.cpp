/*
 * Holds the encoded bytes of one picture at up to three densities and draws it whole, as one frame
 * of a strip, or rotated. setVariant only records pointers, so the bytes must outlive the object.
 * Every draw call goes through getImage, which picks a density for the render scale and decodes it
 * on first use; releaseDecoded drops those images, and the next draw decodes again. The draw
 * methods return false when nothing could be drawn, so a caller can fall back.
 */
#include "ArtImage.h"

#include <cmath>
#include <cstring>

namespace rk
{
    namespace
    {
        // Width and height from a PNG header, without decoding the picture.
        bool readPngSize (const void* data, int size, int& width, int& height) noexcept
        {
            static constexpr unsigned char signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
            const auto* bytes = static_cast<const unsigned char*> (data);

            // 24 bytes reach just past the height: 8 of signature, 4 of chunk length, 4 of chunk
            // type, then 4 each for width and height.
            if (data == nullptr || size < 24 || std::memcmp (bytes, signature, sizeof (signature)) != 0
                || std::memcmp (bytes + 12, "IHDR", 4) != 0)
                return false;

            auto bigEndian = [bytes] (int offset)
            {
                return (juce::uint32 (bytes[offset]) << 24) | (juce::uint32 (bytes[offset + 1]) << 16)
                     | (juce::uint32 (bytes[offset + 2]) << 8) | juce::uint32 (bytes[offset + 3]);
            };

            const auto w = bigEndian (16), h = bigEndian (20);

            // Larger values would not fit the int results.
            if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu)
                return false;

            width = int (w);
            height = int (h);
            return true;
        }
    }

    void ArtImage::setVariant (int scale, const void* data, int size) noexcept
    {
        // A bad call is ignored and leaves any variant registered earlier in place.
        if (scale < 1 || scale > 3 || data == nullptr || size <= 0)
            return;

        auto& v = variants[size_t (scale)];
        v.data = data;
        v.size = size;
        // Drops the picture decoded from the old bytes, which getImage would otherwise keep
        // returning.
        v.decoded = {};
        maxScale = juce::jmax (maxScale, scale);
    }

    int ArtImage::wantedScale (float renderScale) noexcept
    {
        // Written as a negated test so that NaN ends up here too, along with zero and negative
        // scales.
        if (! (renderScale > 0.0f))
            return 1;

        // The small allowance keeps rounding noise from picking a higher density: 1.0005 still
        // gives 1, while 1.25 gives 2.
        return juce::jlimit (1, 3, int (std::ceil (renderScale - 0.001f)));
    }

    juce::Image ArtImage::getImage (float renderScale)
    {
        if (maxScale == 0)
            return {};

        const auto wanted = wantedScale (renderScale);
        int chosen = 0;

        // Looks upwards first, then down from the nearest lower density. With 1x and 3x present, a
        // wanted 2 takes 3x; with only 1x present, a wanted 3 ends at 1x.
        for (int s = wanted; s <= 3 && chosen == 0; ++s)
            if (variants[size_t (s)].data != nullptr)
                chosen = s;

        for (int s = wanted - 1; s >= 1 && chosen == 0; --s)
            if (variants[size_t (s)].data != nullptr)
                chosen = s;

        if (chosen == 0)
            return {};

        auto& v = variants[size_t (chosen)];

        // A failed decode leaves the slot empty, so the next call tries again.
        if (! v.decoded.isValid())
            v.decoded = juce::ImageFileFormat::loadFrom (v.data, size_t (v.size));

        return v.decoded;
    }

    std::pair<int, int> ArtImage::logicalSize() const
    {
        if (maxScale == 0)
            return { 0, 0 };

        const auto& v = variants[size_t (maxScale)];
        int w = 0, h = 0;

        if (v.decoded.isValid())
        {
            w = v.decoded.getWidth();
            h = v.decoded.getHeight();
        }
        else if (! readPngSize (v.data, v.size, w, h))
        {
            // Only when the header cannot be read is the picture decoded, and this const method
            // does not keep the result. A failed decode gives an invalid image and so a size of 0
            // by 0.
            const auto image = juce::ImageFileFormat::loadFrom (v.data, size_t (v.size));
            w = image.getWidth();
            h = image.getHeight();
        }

        // Whole-number division: 300 pixels at 3x give 100, and 200 give 66.
        return { w / maxScale, h / maxScale };
    }

    bool ArtImage::draw (juce::Graphics& g, juce::Rectangle<float> dest, float renderScale,
                         juce::RectanglePlacement placement)
    {
        if (! (dest.getWidth() > 0.0f && dest.getHeight() > 0.0f))
            return false;

        const auto image = getImage (renderScale);

        if (! image.isValid())
            return false;

        g.drawImage (image, dest, placement);
        return true;
    }

    bool ArtImage::drawFrame (juce::Graphics& g, juce::Rectangle<float> dest, float renderScale,
                              int frame, int frameCount)
    {
        if (! (dest.getWidth() > 0.0f && dest.getHeight() > 0.0f) || frameCount < 1)
            return false;

        const auto image = getImage (renderScale);

        if (! image.isValid())
            return false;

        // Frames lie side by side. A 100-pixel strip of 3 frames has cells of 33 and leaves the
        // last column unused; more frames than pixels gives 0 and draws nothing.
        const auto frameWidth = image.getWidth() / frameCount;

        if (frameWidth == 0)
            return false;

        const auto index = juce::jlimit (0, frameCount - 1, frame);
        const auto cell = image.getClippedImage ({ index * frameWidth, 0, frameWidth, image.getHeight() });
        g.drawImage (cell, dest, juce::RectanglePlacement::stretchToFit);
        return true;
    }

    bool ArtImage::drawRotated (juce::Graphics& g, juce::Rectangle<float> dest, float renderScale,
                                float angleRadians)
    {
        if (! (dest.getWidth() > 0.0f && dest.getHeight() > 0.0f))
            return false;

        const auto image = getImage (renderScale);

        if (! image.isValid() || image.getWidth() == 0)
            return false;

        // The width alone sets the scale, so the proportions are kept; the height of dest only
        // affects where the centre lies.
        const auto scale = dest.getWidth() / float (image.getWidth());
        // The order matters: the picture's centre is moved to the origin first, so that scaling
        // and rotation turn about it, and only then moved to the centre of dest.
        const auto transform = juce::AffineTransform::translation (-0.5f * float (image.getWidth()),
                                                                   -0.5f * float (image.getHeight()))
                                   .scaled (scale)
                                   .rotated (angleRadians)
                                   .translated (dest.getCentreX(), dest.getCentreY());

        juce::Graphics::ScopedSaveState saved (g);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageTransformed (image, transform);
        return true;
    }

    juce::int64 ArtImage::releaseDecoded()
    {
        juce::int64 freed = 0;

        for (auto& v : variants)
        {
            // Widened before multiplying, so that large pictures do not overflow an int.
            if (v.decoded.isValid())
                freed += juce::int64 (v.decoded.getWidth()) * v.decoded.getHeight() * 4;

            v.decoded = {};
        }

        return freed;
    }
}
