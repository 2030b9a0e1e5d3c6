#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace vorl
{
    // Bilinear resampling of a premultiplied 32-bit picture into device pixels, the way the
    // framework's software renderer samples with its default quality (pixel centres, weights in
    // 1/256 texel), but without its per-pixel edge tests and span set-up, and skipping texels
    // that are transparent. Texels outside the picture count as transparent, so the result
    // matches the renderer's only for a picture with a transparent margin (clearMarginFor).
    namespace resampler
    {
        // Writes the pixels of area (device px) into dest, whose top-left pixel is device px
        // destOrigin, sampling source through the inverse of its source-to-device transform.
        // Returns whether any pixel written is not transparent.
        // When reach is given, it holds one byte per cell of cellSize x cellSize texels, row by
        // row, not 0 where a 2 x 2 footprint whose top-left texel lies in that cell can meet a
        // texel that is not transparent; the other texels are not read.
        struct Reach
        {
            const std::uint8_t* cells = nullptr;
            int columns = 0, rows = 0;
            static constexpr int cellShift = 3;  // cells of 8 x 8 texels
        };

        bool resample (const juce::Image::BitmapData& source, const juce::AffineTransform& deviceToSource,
                       juce::Image::BitmapData& dest, juce::Point<int> destOrigin, juce::Rectangle<int> area,
                       Reach reach = {}) noexcept;

        // Transparent texels needed around a picture's content for resample to match the
        // renderer, which also blends a partly covered outline pixel: two texels of bilinear
        // reach plus the texels under one device pixel at the transform's smallest scale.
        int clearMarginFor (const juce::AffineTransform& sourceToDevice) noexcept;

        // Rows and columns of transparent texels along the picture's edges (the least of the four).
        int clearMarginOf (const juce::Image::BitmapData& source) noexcept;
    }
}
