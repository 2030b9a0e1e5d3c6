// The paint of VorlEditor: the layers, the sprites, and the pictures kept between paints so that
// a dirty area costs the renderer copies rather than resampling.
#include "VorlEditor.h"

#include "EditorMath.h"
#include "SpriteCache.h"

#include <cmath>

using vorl::radiansPerDegree;
using vorl::unite;

namespace
{
    // Steps of the drawn angles (degrees) and scales, fine enough that a moving layer or sprite
    // drawn at the nearest step moves by a fraction of a pixel.
    constexpr float handleAngleStep = 0.1f;
    constexpr float spriteAngleStep = 4.0f;
    constexpr float spriteScaleStep = 0.05f;

    float physicalScaleOf (juce::Graphics& g)
    {
        return g.getInternalContext().getPhysicalPixelScaleFactor();
    }
}

//==============================================================================
void VorlEditor::PaintCache::clear()
{
    physicalScale = 0.0f;
    bounds = {};
    frame = {};
    rigOpaque.clear();
    rigClear.clear();
    rigPixels.clear();
    rigReady = false;
    pictures.clear();
}

juce::int64 VorlEditor::PaintCache::bytes() const
{
    juce::int64 total = 0;

    auto add = [&total] (const juce::Image& image)
    {
        if (image.isValid())
            total += juce::int64 (juce::Image::BitmapData (image, juce::Image::BitmapData::readOnly).lineStride)
                   * image.getHeight();
    };

    add (frame);

    for (const auto& image : rigPixels)
        add (image);

    return total + pictures.bytes();
}

void VorlEditor::artReleased()
{
    paintCache.clear();
    paintCache.opaque.clear();
}

//==============================================================================
void VorlEditor::paint (juce::Graphics& g)
{
    const vorl::RedrawPacer::ScopedPaint timing (redrawPacer, seams.nowMs);

    if (! hasFullArt())
    {
        EditorBase::paint (g);
        paintSpring (g);
        return;
    }

    // The rig moves by whole device pixels and the handle turns in steps, so that their pictures
    // are kept and drawn as copies.
    const auto devicePerDesign = getDesignScale() * physicalScaleOf (g);
    const auto rigOffset = rigDetails.offset();
    const auto rigShift = devicePerDesign > 0.0f ? juce::Point<float> (vorl::paintStep (rigOffset.x, 1.0f / devicePerDesign),
                                                                       vorl::paintStep (rigOffset.y, 1.0f / devicePerDesign))
                                                 : rigOffset;
    const auto handleDrawn = vorl::paintStep (rigDetails.handleAngle(), handleAngleStep);
    const auto rig = juce::AffineTransform::translation (rigShift);
    const auto handle = rigDetails.handleTransform (handleDrawn).followedBy (rig);

    if (preparePaintCache (g))
    {
        // The frame only where the rig does not hide it, then the handle, then the rig blended
        // where it is neither wholly opaque nor transparent, and copied where it is opaque.
        const auto shift = (rigShift * devicePerDesign).roundToInt();

        {
            juce::Graphics::ScopedSaveState save (g);
            excludeOnRig (g, paintCache.rigOpaque, shift);

            if (paintCache.frame.isValid())
                blitBase (g, paintCache.frame);
            else
                EditorBase::paint (g);

            drawLayer (g, "handle", handle, 1.0f);
            excludeOnRig (g, paintCache.rigClear, shift);
            drawLayer (g, "rig", rig, 1.0f);
        }

        for (size_t i = 0; i < paintCache.rigOpaque.size(); ++i)
        {
            const auto area = onRig (paintCache.rigOpaque[i], shift);

            if (g.clipRegionIntersects (area))
            {
                juce::Graphics::ScopedSaveState save (g);
                g.reduceClipRegion (area);
                blit (g, paintCache.rigPixels[i], paintCache.rigOpaque[i].getPosition() + shift);
            }
        }
    }
    else
    {
        EditorBase::paint (g);
        drawLayer (g, "handle", handle, 1.0f);
        drawLayer (g, "rig", rig, 1.0f);
    }

    drawLayer (g, face.layerName (face.frame(), getArtSet()), rig, 1.0f);
    drawLayer (g, "bites", rig, rigDetails.drawnBites());

    for (int i = 0; i < 6; ++i)
        drawLayer (g, "tuner" + juce::String (i), rigDetails.tunerTransform (i).followedBy (rig), 1.0f);

    drawLayer (g, "knobMarks", knobTransform (knobAngle).followedBy (rig), 1.0f);

    if (const auto level = lamp.drawnLevel(); level > 0.0f)
    {
        drawLayer (g, "lampGlass", rig, level);
        drawLayer (g, "lampRays", lamp.raysTransform().followedBy (rig), level);
    }

    for (int i = 0; i < 2; ++i)
    {
        const auto p = rigDetails.drawnSplinterProgress (i);

        if (p < 1.0f)
            drawLayer (g, i == 0 ? "splintersL" : "splintersR", rigDetails.biteTransform (i, p).followedBy (rig),
                       vorl::Rig::splinterOpacity (p));
    }

    const auto& shape = sprites.layout();
    drawSprites (g, sprites.flakes, "flakes", shape.flakesFrames, shape.flakesCell);
    drawSprites (g, sprites.sweat, "sweat", shape.sweatFrames, shape.sweatCell);

    // The value while the knob is in use, over everything so that nothing hides the number.
    if (valueTag.drawnAlpha() > 0.0f)
    {
        const auto toComponent = rig.followedBy (designTransform());

        if (g.clipRegionIntersects (valueTag.area().transformedBy (toComponent).getSmallestIntegerContainer()))
        {
            juce::Graphics::ScopedSaveState save (g);
            g.addTransform (toComponent);
            valueTag.draw (g);
        }
    }
}

void VorlEditor::drawLayer (juce::Graphics& g, const juce::String& name, juce::AffineTransform transform, float alpha)
{
    auto& art = getArtSet();
    auto* image = art.find (name);
    const auto r = art.layout (name, {});

    if (image == nullptr || image->maxScale == 0 || r.getWidth() <= 0.0f || r.getHeight() <= 0.0f || alpha <= 0.0f)
        return;

    const auto toComponent = transform.followedBy (designTransform());
    const auto area = r.transformedBy (toComponent).getSmallestIntegerContainer();

    // Layers outside the area being painted cost the renderer a clip path each; skip them.
    if (! g.clipRegionIntersects (area))
        return;

    juce::Graphics::ScopedSaveState save (g);
    const auto renderScale = std::sqrt (std::abs (transform.getDeterminant())) * art.renderScale (g);
    g.setOpacity (juce::jmin (alpha, 1.0f));

    if (! paintCache.enabled)
    {
        g.addTransform (toComponent);
        image->draw (g, r, renderScale, juce::RectanglePlacement::stretchToFit);
        return;
    }

    const auto picture = image->getImage (renderScale);

    if (! picture.isValid())
        return;

    // The renderer turns the clip into an edge table for each resampled picture: keep it small.
    g.reduceClipRegion (area);
    const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                         .getTransformToFit (picture.getBounds().toFloat(), r);
    drawPicture (g, *image, picture, 0, 1, fit.followedBy (toComponent));
}

void VorlEditor::drawPicture (juce::Graphics& g, rk::ArtImage& image, const juce::Image& picture, int frame,
                              int frameCount, juce::AffineTransform cellToUser)
{
    const auto frameWidth = picture.getWidth() / frameCount;
    const juce::Rectangle<int> cell (frame * frameWidth, 0, frameWidth, picture.getHeight());
    const auto opaque = opaqueArea (image, picture, frame, frameCount);

    if (opaque.isEmpty())
        return;

    // Transparent pixels bilinear sampling can reach stay in, so the result is the same as
    // drawing the whole cell.
    const auto scale = std::sqrt (std::abs (cellToUser.getDeterminant())) * physicalScaleOf (g);
    const auto margin = 2 + int (std::ceil (0.75f / juce::jmax (scale, 0.05f)));
    const auto part = opaque.expanded (margin).getIntersection (cell);

    const auto partToUser = juce::AffineTransform::translation (float (part.getX() - cell.getX()),
                                                                float (part.getY() - cell.getY()))
                                .followedBy (cellToUser);

    if (paintCache.enabled)
        paintCache.pictures.draw (g, picture.getPixelData(), part.getX() + (part.getY() << 16),
                                  picture.getClippedImage (part), partToUser, physicalScaleOf (g));
    else
        g.drawImageTransformed (picture.getClippedImage (part), partToUser);
}

juce::Rectangle<int> VorlEditor::opaqueArea (rk::ArtImage& image, const juce::Image& picture, int frame, int frameCount)
{
    const PaintCache::OpaqueKey key { &image, picture.getWidth(), picture.getHeight(), frame, frameCount };

    if (const auto found = paintCache.opaque.find (key); found != paintCache.opaque.end())
        return found->second;

    const auto frameWidth = picture.getWidth() / frameCount;
    const juce::Rectangle<int> cell (frame * frameWidth, 0, frameWidth, picture.getHeight());
    auto area = cell;

    if (picture.hasAlphaChannel())
    {
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
        int left = cell.getRight(), right = cell.getX(), top = cell.getBottom(), bottom = cell.getY();

        for (int y = cell.getY(); y < cell.getBottom(); ++y)
        {
            for (int x = cell.getX(); x < cell.getRight(); ++x)
            {
                const auto alpha = picture.getFormat() == juce::Image::ARGB
                                     ? pixels.getPixelPointer (x, y)[juce::PixelARGB::indexA]
                                     : pixels.getPixelColour (x, y).getAlpha();

                if (alpha != 0)
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x + 1);
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y + 1);
                }
            }
        }

        area = left < right ? juce::Rectangle<int> (left, top, right - left, bottom - top) : juce::Rectangle<int>();
    }

    paintCache.opaque.emplace (key, area);
    return area;
}

//==============================================================================
bool VorlEditor::preparePaintCache (juce::Graphics& g)
{
    auto& c = paintCache;

    if (! c.enabled)
        return false;

    const auto scale = physicalScaleOf (g);

    // A first paint at a new size or scale draws directly: while the window is being resized
    // the pictures would be made for nothing.
    if (scale != c.physicalScale || getLocalBounds() != c.bounds)
    {
        c.clear();
        c.physicalScale = scale;
        c.bounds = getLocalBounds();
        return false;
    }

    if (! c.rigReady)
        buildBase();

    return c.rigReady;
}

void VorlEditor::buildBase()
{
    auto& c = paintCache;
    const auto s = c.physicalScale;
    const auto device = (getLocalBounds().toFloat() * s).getSmallestIntegerContainer();

    if (device.isEmpty() || getArtSet().layout ("rig", {}).isEmpty())
        return;

    // Where the frame is not drawn as a copy of its picture, the paint takes it from here.
    const auto k = getDesignScale() * s;
    const auto origin = getDesignArea().getPosition().toFloat() * s;
    const auto whole = [] (float v) { return std::abs (v - std::round (v)) < 0.002f; };

    if (! (whole (k) && whole (origin.x) && whole (origin.y)))
    {
        juce::Image frame (juce::Image::RGB, device.getWidth(), device.getHeight(), false);
        juce::Graphics fg (frame);
        fg.addTransform (juce::AffineTransform::scale (s));
        EditorBase::paint (fg);
        c.frame = frame;
    }

    buildRigCover();
}

namespace
{
    // Up to count rectangles of cells, largest first, each the largest left whose cells are all
    // set, of at least minimumCells; the cells taken are cleared.
    std::vector<juce::Rectangle<int>> largestRectangles (std::vector<std::uint8_t>& cells, int columns, int rows, int count,
                                                         int minimumCells)
    {
        std::vector<juce::Rectangle<int>> found;
        std::vector<int> heights (size_t (columns) + 1), stack;

        while (int (found.size()) < count)
        {
            juce::Rectangle<int> best;
            std::fill (heights.begin(), heights.end(), 0);

            for (int row = 0; row < rows; ++row)
            {
                for (int column = 0; column < columns; ++column)
                    heights[size_t (column)] = cells[size_t (row * columns + column)] != 0 ? heights[size_t (column)] + 1 : 0;

                // The largest rectangle under the histogram of heights ending at this row.
                stack.clear();

                for (int column = 0; column <= columns; ++column)
                {
                    const auto h = heights[size_t (column)];  // 0 past the last column

                    while (! stack.empty() && heights[size_t (stack.back())] >= h)
                    {
                        const auto height = heights[size_t (stack.back())];
                        stack.pop_back();
                        const auto left = stack.empty() ? 0 : stack.back() + 1;

                        if ((column - left) * height > best.getWidth() * best.getHeight())
                            best = { left, row + 1 - height, column - left, height };
                    }

                    stack.push_back (column);
                }
            }

            if (best.getWidth() * best.getHeight() < minimumCells)
                break;

            for (int y = best.getY(); y < best.getBottom(); ++y)
                for (int x = best.getX(); x < best.getRight(); ++x)
                    cells[size_t (y * columns + x)] = 0;

            found.push_back (best);
        }

        return found;
    }
}

void VorlEditor::buildRigCover()
{
    auto& c = paintCache;
    const auto s = c.physicalScale;
    const auto device = (getArtSet().layout ("rig", {}).transformedBy (designTransform()) * s)
                            .getSmallestIntegerContainer().expanded (2);

    if (device.isEmpty())
        return;

    c.rigReady = true;

    // The rectangles are clipped to in component px: on a display of fractional pixel scale
    // their edges would fall inside device pixels.
    if (std::abs (s - std::round (s)) > 0.001f)
        return;

    // The rig at rest as the paint draws it, in device px.
    juce::Image rig (juce::Image::ARGB, device.getWidth(), device.getHeight(), true);
    {
        juce::Graphics rg (rig);
        rg.addTransform (juce::AffineTransform::scale (s).translated (float (-device.getX()), float (-device.getY())));
        drawLayer (rg, "rig", {}, 1.0f);
    }

    // Cells of 4 device px that are wholly opaque, and wholly transparent.
    constexpr int cell = 4;
    const auto columns = device.getWidth() / cell, rows = device.getHeight() / cell;
    std::vector<std::uint8_t> opaque (size_t (columns * rows)), clear (opaque.size());
    const juce::Image::BitmapData pixels (rig, juce::Image::BitmapData::readOnly);

    for (int row = 0; row < rows; ++row)
    {
        for (int column = 0; column < columns; ++column)
        {
            bool isOpaque = true, isClear = true;

            for (int y = row * cell; y < (row + 1) * cell; ++y)
            {
                for (int x = column * cell; x < (column + 1) * cell; ++x)
                {
                    const auto alpha = pixels.getPixelPointer (x, y)[juce::PixelARGB::indexA];
                    isOpaque = isOpaque && alpha == 255;
                    isClear = isClear && alpha == 0;
                }
            }

            opaque[size_t (row * columns + column)] = isOpaque ? 1 : 0;
            clear[size_t (row * columns + column)] = isClear ? 1 : 0;
        }
    }

    // A few large rectangles: each costs the renderer's clip a pair of edges on each of its rows.
    constexpr int count = 8, minimumCells = 256;
    const auto toDevice = [&] (juce::Rectangle<int> r) { return (r * cell) + device.getPosition(); };

    for (const auto& r : largestRectangles (opaque, columns, rows, count, minimumCells))
    {
        c.rigOpaque.push_back (toDevice (r));
        c.rigPixels.push_back (rig.getClippedImage (r * cell).convertedToFormat (juce::Image::RGB));
    }

    for (const auto& r : largestRectangles (clear, columns, rows, count, minimumCells))
        c.rigClear.push_back (toDevice (r));
}

void VorlEditor::excludeOnRig (juce::Graphics& g, const std::vector<juce::Rectangle<int>>& areas, juce::Point<int> shift) const
{
    // One clip path for all of them: the renderer then meets each row of the clip once per
    // draw, where excluded rectangles would each be cut out of every large picture it draws.
    const auto bounds = g.getClipBounds();
    juce::Path clip;
    clip.setUsingNonZeroWinding (false);
    clip.addRectangle (bounds);
    auto any = false;

    for (const auto& r : areas)
    {
        const auto area = onRig (r, shift).getIntersection (bounds);

        if (! area.isEmpty())
        {
            clip.addRectangle (area);
            any = true;
        }
    }

    if (any)
        g.reduceClipRegion (clip);
}

juce::Rectangle<int> VorlEditor::onRig (juce::Rectangle<int> device, juce::Point<int> shift) const
{
    // The whole component px inside the device rectangle moved with the rig.
    const auto s = paintCache.physicalScale;
    const auto r = (device + shift).toFloat() / s;
    const auto left = int (std::ceil (r.getX() - 0.001f)), top = int (std::ceil (r.getY() - 0.001f));
    const auto right = int (std::floor (r.getRight() + 0.001f)), bottom = int (std::floor (r.getBottom() + 0.001f));
    return right > left && bottom > top ? juce::Rectangle<int> (left, top, right - left, bottom - top) : juce::Rectangle<int>();
}

void VorlEditor::blitBase (juce::Graphics& g, const juce::Image& base) const
{
    const auto bounds = g.getClipBounds();

    {
        // The renderer copies a large picture into a list of rectangles by subtracting each of
        // them from the picture's area; an edge table of the clip, made once, is cheaper.
        juce::Graphics::ScopedSaveState save (g);
        juce::Path clip;
        clip.addRectangle (bounds);
        g.reduceClipRegion (clip);
        blit (g, base, {});
    }

    // A path's edge table leaves the last column and row of the clip partly covered: copy
    // those again through the clip as it was.
    for (const auto strip : { bounds.withLeft (bounds.getRight() - 2), bounds.withTop (bounds.getBottom() - 2) })
    {
        juce::Graphics::ScopedSaveState save (g);

        if (g.reduceClipRegion (strip))
        {
            const auto device = (strip.toFloat() * paintCache.physicalScale).getSmallestIntegerContainer().expanded (1)
                                    .getIntersection (base.getBounds());
            blit (g, base.getClippedImage (device), device.getPosition());
        }
    }
}

void VorlEditor::blit (juce::Graphics& g, const juce::Image& image, juce::Point<int> deviceOrigin) const
{
    // A nudge of 1/64 px keeps rounding in the scale from putting a whole-pixel offset just
    // below the pixel, which the renderer would resample.
    const auto nudge = 1.0f / 64.0f;
    g.drawImageTransformed (image, juce::AffineTransform::translation (float (deviceOrigin.x) + nudge,
                                                                       float (deviceOrigin.y) + nudge)
                                       .scaled (1.0f / paintCache.physicalScale));
}

//==============================================================================
void VorlEditor::drawSprites (juce::Graphics& g, const vorl::Sprites::Pool& pool, const juce::String& name, int frameCount,
                              juce::Rectangle<float> cell)
{
    auto& art = getArtSet();
    auto* image = art.find (name);

    if (image == nullptr || image->maxScale == 0 || frameCount <= 0)
        return;

    const auto renderScale = art.renderScale (g);
    const auto toComponent = designTransform();
    const auto physicalScale = physicalScaleOf (g);

    for (const auto& particle : pool)
    {
        if (! particle.active || particle.alpha <= 0.0f)
            continue;

        // On whole device pixels, at angles and sizes in steps, so that the pictures are kept.
        const auto at = vorl::snapToDevice ({ particle.x, particle.y }, toComponent, physicalScale);
        const auto size = vorl::paintStep (particle.scale, spriteScaleStep);
        const auto turn = vorl::paintStep (particle.rotation, spriteAngleStep);
        const auto transform = juce::AffineTransform::scale (size, size, at.x, at.y)
                                   .followedBy (juce::AffineTransform::rotation (turn * radiansPerDegree, at.x, at.y))
                                   .followedBy (toComponent);
        const juce::Rectangle<float> dest { at.x - cell.getWidth() / 2.0f, at.y - cell.getHeight() / 2.0f,
                                            cell.getWidth(), cell.getHeight() };
        const auto area = dest.transformedBy (transform).getSmallestIntegerContainer();

        if (! g.clipRegionIntersects (area))
            continue;

        juce::Graphics::ScopedSaveState save (g);
        g.setOpacity (juce::jmin (particle.alpha, 1.0f));

        if (! paintCache.enabled)
        {
            g.addTransform (transform);
            image->drawFrame (g, dest, renderScale * size, particle.frame, frameCount);
            continue;
        }

        const auto picture = image->getImage (renderScale * size);
        const auto frameWidth = picture.getWidth() / frameCount;

        if (! picture.isValid() || frameWidth == 0 || dest.isEmpty())
            continue;

        const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                             .getTransformToFit ({ 0.0f, 0.0f, float (frameWidth), float (picture.getHeight()) }, dest);
        g.reduceClipRegion (area);
        drawPicture (g, *image, picture, juce::jlimit (0, frameCount - 1, particle.frame), frameCount,
                     fit.followedBy (transform));
    }
}
