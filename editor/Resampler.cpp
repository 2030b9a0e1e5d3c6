/*
 * Draws a transformed picture of four-byte pixels into a device area with bilinear filtering in
 * fixed point, and tells whether any pixel written was non-zero. resample maps each row's start in
 * doubles, then steps through the source in integers, leaving early wherever the result must be
 * clear. The two margin functions count in source texels: clearMarginFor derives a width from a
 * transform, clearMarginOf measures the transparent border a picture has.
 */
#include "Resampler.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vorl::resampler
{
    bool resample (const juce::Image::BitmapData& source, const juce::AffineTransform& deviceToSource,
                   juce::Image::BitmapData& dest, juce::Point<int> destOrigin, juce::Rectangle<int> area,
                   Reach reach) noexcept
    {
        // The grid of cells has to span the whole source width, as the lookup below does not check
        // its index.
        jassert (reach.cells == nullptr || (reach.columns << Reach::cellShift) >= source.width);
        jassert (source.pixelStride == 4 && dest.pixelStride == 4);

        const auto lastX = unsigned (source.width - 1), lastY = unsigned (source.height - 1);
        const auto stride = size_t (source.lineStride);
        const auto fixed = 65536.0;
        // Steps of one device pixel along a row, in 1/65536 texel.
        const auto stepX = std::int64_t (std::llround (double (deviceToSource.mat00) * fixed));
        const auto stepY = std::int64_t (std::llround (double (deviceToSource.mat10) * fixed));
        std::uint32_t any = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            // area and destOrigin are both in device px, so out[0] is the pixel at the area's left
            // edge. Nothing clips here: the area must lie inside dest.
            auto* out = reinterpret_cast<std::uint32_t*> (dest.getLinePointer (y - destOrigin.y)) + (area.getX() - destOrigin.x);
            // The centre of the row's first pixel, less half a texel: the top-left texel of its 2 x 2.
            auto start = juce::Point<double> (area.getX() + 0.5, y + 0.5);
            const auto sx = double (deviceToSource.mat00) * start.x + double (deviceToSource.mat01) * start.y
                          + double (deviceToSource.mat02);
            const auto sy = double (deviceToSource.mat10) * start.x + double (deviceToSource.mat11) * start.y
                          + double (deviceToSource.mat12);
            // Each row starts afresh from doubles, so the rounding of the steps adds up along one
            // row only. 32768 is half a texel: under the identity, pixel 0 maps to 0.5 and so to
            // texel 0 with no fraction.
            auto u = std::int64_t (std::floor (sx * fixed)) - 32768;
            auto v = std::int64_t (std::floor (sy * fixed)) - 32768;

            for (int x = 0; x < area.getWidth(); ++x, u += stepX, v += stepY)
            {
                const auto tx = unsigned (u >> 16), ty = unsigned (v >> 16);

                // A negative position turns into a huge unsigned number, so one comparison per
                // axis rejects both sides. The last column and row are rejected too, because the 2
                // x 2 also reads the texel to the right and the one below.
                if (tx >= lastX || ty >= lastY)
                {
                    // Clear pixels are written, not skipped, so the old content of dest does not
                    // show through.
                    out[x] = 0;
                    continue;
                }

                // Only the cell of the top-left texel is looked up. A cell may therefore be 0 only
                // if the 2 x 2 of each texel in it is clear, including neighbours across the
                // cell's edge; otherwise edge pixels would be lost.
                if (reach.cells != nullptr
                    && reach.cells[size_t (ty >> Reach::cellShift) * size_t (reach.columns) + (tx >> Reach::cellShift)] == 0)
                {
                    out[x] = 0;
                    continue;
                }

                const auto* p = source.data + ty * stride + tx * 4;
                // Clockwise from the top left, the order the weights below follow.
                std::uint32_t q[4];
                std::memcpy (&q[0], p, 4);
                std::memcpy (&q[1], p + 4, 4);
                std::memcpy (&q[2], p + stride + 4, 4);
                std::memcpy (&q[3], p + stride, 4);

                if ((q[0] | q[1] | q[2] | q[3]) == 0)
                {
                    out[x] = 0;
                    continue;
                }

                // The top 8 bits of each fraction are the weights' basis. A quarter across and
                // half down, fx = 64 and fy = 128, gives 24576, 8192, 8192 and 24576, which sum to
                // 65536.
                const auto fx = std::uint64_t ((u >> 8) & 255), fy = std::uint64_t ((v >> 8) & 255);
                const std::uint64_t w[4] { (256 - fx) * (256 - fy), fx * (256 - fy), fx * fy, (256 - fx) * fy };
                // Bytes 0 and 2 in one 64-bit word, bytes 1 and 3 in another, 32 bits apart: the
                // weights sum to 65536, so no lane carries into the next.
                std::uint64_t even = 0x800000008000ull, odd = 0x800000008000ull;

                for (int i = 0; i < 4; ++i)
                {
                    const auto t = std::uint64_t (q[i]);
                    even += w[i] * ((t & 0xffu) | ((t & 0xff0000u) << 16));
                    odd += w[i] * (((t >> 8) & 0xffu) | ((t & 0xff000000u) << 8));
                }

                // Each lane holds its byte times 65536 plus the half that rounds it, so the byte
                // sits in bits 16 to 23 of the lane; the shifts put the four back in their places.
                const auto result = std::uint32_t (((even >> 16) & 0xffu) | ((even >> 32) & 0xff0000u)
                                                   | ((odd >> 8) & 0xff00u) | ((odd >> 24) & 0xff000000u));
                out[x] = result;
                any |= result;
            }
        }

        return any != 0;
    }

    int clearMarginFor (const juce::AffineTransform& t) noexcept
    {
        // The smallest singular value of the linear part: device px per texel in the thinnest direction.
        const auto a = double (t.mat00), b = double (t.mat01), c = double (t.mat10), d = double (t.mat11);
        // The squared singular values add up to sum and multiply to det squared, so the smaller is
        // the lower root of a quadratic. The inner jmax catches a difference that rounding has
        // pushed just below zero.
        const auto sum = a * a + b * b + c * c + d * d;
        const auto det = a * d - b * c;
        const auto smallest = std::sqrt (juce::jmax (0.0, (sum - std::sqrt (juce::jmax (0.0, sum * sum - 4.0 * det * det))) / 2.0));
        // No scaling gives 3 texels and half size gives 4; the floor of 0.05 limits the margin to
        // 17 for a nearly flat transform.
        return 2 + int (std::ceil (0.75 / juce::jmax (smallest, 0.05)));
    }

    // Peels rows and columns off each side until one holds a pixel with non-zero alpha; the
    // thinnest side is the result.
    int clearMarginOf (const juce::Image::BitmapData& source) noexcept
    {
        const auto alphaAt = [&source] (int x, int y) { return source.getPixelPointer (x, y)[juce::PixelARGB::indexA]; };
        const auto clearRow = [&] (int y)
        {
            for (int x = 0; x < source.width; ++x)
                if (alphaAt (x, y) != 0)
                    return false;

            return true;
        };
        const auto clearColumn = [&] (int x)
        {
            for (int y = 0; y < source.height; ++y)
                if (alphaAt (x, y) != 0)
                    return false;

            return true;
        };

        int top = 0, bottom = 0, left = 0, right = 0;

        while (top < source.height && clearRow (top))
            ++top;

        // A fully clear picture gets a value larger than either of its sides. Leaving here also
        // matters for the loops below, which have no bound of their own and stop only because some
        // pixel is not clear.
        if (top == source.height)
            return source.width + source.height;  // nothing at all

        while (clearRow (source.height - 1 - bottom))
            ++bottom;

        while (clearColumn (left))
            ++left;

        while (clearColumn (source.width - 1 - right))
            ++right;

        return juce::jmin (juce::jmin (top, bottom), juce::jmin (left, right));
    }
}
