#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <utility>

namespace rk
{
    // One named picture with up to three pixel densities (1x, 2x, 3x). The PNG bytes stay in the
    // catalogue; a density is decoded the first time it is drawn. Message thread only.
    class ArtImage
    {
    public:
        ArtImage() = default;

        // Registers the bytes of one density (1..3); a later call for the same density replaces it.
        void setVariant (int scale, const void* data, int size) noexcept;

        // The decoded density best suited to the render scale (a higher density is preferred to
        // a lower one); empty when absent or undecodable.
        juce::Image getImage (float renderScale);

        // Pixel size of the highest density divided by that density; (0, 0) when absent.
        std::pair<int, int> logicalSize() const;

        bool draw (juce::Graphics&, juce::Rectangle<float> dest, float renderScale,
                   juce::RectanglePlacement placement);
        bool drawFrame (juce::Graphics&, juce::Rectangle<float> dest, float renderScale,
                        int frame, int frameCount);
        bool drawRotated (juce::Graphics&, juce::Rectangle<float> dest, float renderScale,
                          float angleRadians);

        // Drops every decoded density; returns the bytes freed (width * height * 4 each).
        juce::int64 releaseDecoded();

        // Density chosen for a render scale: ceil (renderScale - 0.001) clamped to 1..3.
        static int wantedScale (float renderScale) noexcept;

        // Highest density that has bytes; 0 means the picture is absent.
        int maxScale = 0;

    private:
        struct Variant
        {
            const void* data = nullptr;
            int size = 0;
            juce::Image decoded;
        };

        std::array<Variant, 4> variants;  // index = density; slot 0 unused

        JUCE_DECLARE_NON_COPYABLE (ArtImage)
    };
}
