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
    base = frame = underHandle = rigOverHandle = {};
    rigCover = {};
    handleArea = handleDevice = {};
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

    add (base);
    add (frame);
    add (underHandle);
    add (rigOverHandle);
    total += juce::int64 ((rigCover.opaque.size() + rigCover.clear.size()) * sizeof (int));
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

    if (preparePaintCache (g) && rigShift.isOrigin()
        && paintCache.handleArea.contains (rigDetails.handleBounds (handleDrawn).transformedBy (designTransform())
                                               .getSmallestIntegerContainer()))
    {
        // The frame and the resting rig in one copy; where the handle swings, the frame alone,
        // the handle, then the rig alone, as the layers stack.
        blitBase (g, paintCache.base);

        if (g.clipRegionIntersects (paintCache.handleArea))
        {
            juce::Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (paintCache.handleArea);
            blit (g, paintCache.underHandle, paintCache.handleDevice.getPosition());
            drawLayer (g, "handle", handle, 1.0f);
            blit (g, paintCache.rigOverHandle, paintCache.handleDevice.getPosition());
        }
    }
    else
    {
        // A shaking rig: the frame only where the rig does not hide it, the rig only where it
        // has pixels.
        juce::RectangleList<int> hidden, drawn;
        const auto split = splitRig (g, (rigShift * devicePerDesign).roundToInt(), hidden, drawn);

        {
            juce::Graphics::ScopedSaveState save (g);

            for (const auto& r : hidden)
                g.excludeClipRegion (r);

            if (paintCache.frame.isValid() && paintCache.physicalScale == physicalScaleOf (g))
                blitBase (g, paintCache.frame);
            else
                EditorBase::paint (g);

            drawLayer (g, "handle", handle, 1.0f);
        }

        juce::Graphics::ScopedSaveState save (g);

        if (! split || g.reduceClipRegion (drawn))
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

    if (! c.base.isValid())
        buildBase();

    return c.base.isValid();
}

void VorlEditor::buildBase()
{
    auto& c = paintCache;
    const auto s = c.physicalScale;
    const auto device = (getLocalBounds().toFloat() * s).getSmallestIntegerContainer();

    if (device.isEmpty() || rigDetails.handleBounds (0.0f).isEmpty())
        return;

    juce::Image base (juce::Image::RGB, device.getWidth(), device.getHeight(), false);
    juce::Graphics bg (base);
    bg.addTransform (juce::AffineTransform::scale (s));
    EditorBase::paint (bg);

    // Where the frame is not drawn as a copy of its picture, a shaking rig's paint takes it from here.
    const auto k = getDesignScale() * s;
    const auto origin = getDesignArea().getPosition().toFloat() * s;
    const auto whole = [] (float v) { return std::abs (v - std::round (v)) < 0.002f; };

    if (! (whole (k) && whole (origin.x) && whole (origin.y)))
        c.frame = base.createCopy();

    // The handle turns by its angle (0 to 3 degrees) and a tremble of at most 0.9 degrees.
    juce::Rectangle<float> swing;

    for (int i = 0; i <= 18; ++i)
        swing = unite (swing, rigDetails.handleBounds (-3.0f + 0.5f * float (i)));

    c.handleArea = swing.transformedBy (designTransform()).getSmallestIntegerContainer().expanded (1);
    c.handleDevice = (c.handleArea.toFloat() * s).getSmallestIntegerContainer().expanded (2)
                         .getIntersection (base.getBounds());
    c.underHandle = base.getClippedImage (c.handleDevice).createCopy();

    drawLayer (bg, "rig", {}, 1.0f);

    c.rigOverHandle = juce::Image (juce::Image::ARGB, c.handleDevice.getWidth(), c.handleDevice.getHeight(), true);
    juce::Graphics rg (c.rigOverHandle);
    rg.addTransform (juce::AffineTransform::scale (s).translated (float (-c.handleDevice.getX()),
                                                                 float (-c.handleDevice.getY())));
    drawLayer (rg, "rig", {}, 1.0f);

    c.base = base;
    buildRigCover();
}

void VorlEditor::buildRigCover()
{
    auto& c = paintCache;
    const auto s = c.physicalScale;
    const auto device = (getArtSet().layout ("rig", {}).transformedBy (designTransform()) * s)
                            .getSmallestIntegerContainer().expanded (2);

    if (device.isEmpty())
        return;

    // The rig at rest as the paint draws it, in device px.
    juce::Image rig (juce::Image::ARGB, device.getWidth(), device.getHeight(), true);
    {
        juce::Graphics rg (rig);
        rg.addTransform (juce::AffineTransform::scale (s).translated (float (-device.getX()), float (-device.getY())));
        drawLayer (rg, "rig", {}, 1.0f);
    }

    auto& cover = c.rigCover;
    constexpr auto cell = PaintCache::RigCover::cell;
    cover.origin = device.getPosition();
    cover.columns = (device.getWidth() + cell - 1) / cell;
    cover.rows = (device.getHeight() + cell - 1) / cell;
    const auto w = size_t (cover.columns + 1);
    cover.opaque.assign (w * size_t (cover.rows + 1), 0);
    cover.clear = cover.opaque;
    const juce::Image::BitmapData pixels (rig, juce::Image::BitmapData::readOnly);

    for (int row = 0; row < cover.rows; ++row)
    {
        for (int column = 0; column < cover.columns; ++column)
        {
            bool opaque = true, clear = true;

            // Cells past the picture's edge are transparent.
            for (int y = row * cell; y < (row + 1) * cell; ++y)
            {
                for (int x = column * cell; x < (column + 1) * cell; ++x)
                {
                    const auto alpha = x < pixels.width && y < pixels.height ? pixels.getPixelPointer (x, y)[juce::PixelARGB::indexA] : 0;
                    opaque = opaque && alpha == 255;
                    clear = clear && alpha == 0;
                }
            }

            const auto at = size_t (row + 1) * w + size_t (column + 1);
            cover.opaque[at] = (opaque ? 1 : 0) + cover.opaque[at - 1] + cover.opaque[at - w] - cover.opaque[at - w - 1];
            cover.clear[at] = (clear ? 1 : 0) + cover.clear[at - 1] + cover.clear[at - w] - cover.clear[at - w - 1];
        }
    }
}

bool VorlEditor::PaintCache::RigCover::all (const std::vector<int>& sums, juce::Rectangle<int> device) const noexcept
{
    const auto x0 = juce::jmax (0, (device.getX() - origin.x) / cell);
    const auto y0 = juce::jmax (0, (device.getY() - origin.y) / cell);
    const auto x1 = juce::jmin (columns, (device.getRight() - origin.x + cell - 1) / cell);
    const auto y1 = juce::jmin (rows, (device.getBottom() - origin.y + cell - 1) / cell);
    const auto inside = device.getX() >= origin.x && device.getY() >= origin.y && x1 * cell >= device.getRight() - origin.x
                     && y1 * cell >= device.getBottom() - origin.y;
    const auto isClear = &sums == &clear;

    if (x0 >= x1 || y0 >= y1)
        return isClear;  // wholly outside: transparent

    if (! inside && ! isClear)
        return false;

    const auto w = size_t (columns + 1);
    const auto at = [&] (int x, int y) { return sums[size_t (y) * w + size_t (x)]; };
    return at (x1, y1) - at (x0, y1) - at (x1, y0) + at (x0, y0) == (x1 - x0) * (y1 - y0);
}

bool VorlEditor::splitRig (juce::Graphics& g, juce::Point<int> shift, juce::RectangleList<int>& hidden,
                           juce::RectangleList<int>& drawn) const
{
    const auto& cover = paintCache.rigCover;
    const auto s = paintCache.physicalScale;

    if (! paintCache.enabled || cover.isEmpty() || s != physicalScaleOf (g))
        return false;

    constexpr auto cell = PaintCache::RigCover::cell;
    const auto step = juce::jmax (1, juce::roundToInt (16.0f / s));  // user px of a block
    const juce::Rectangle<int> rigDevice (cover.origin + shift, { cover.columns * cell, cover.rows * cell });
    const auto area = (rigDevice.toFloat() / s).getSmallestIntegerContainer().getIntersection (g.getClipBounds());
    const auto left = area.getX() - ((area.getX() % step) + step) % step;
    const auto top = area.getY() - ((area.getY() % step) + step) % step;

    // Runs of blocks along each row; a run that continues one of the row above joins it.
    std::vector<juce::Rectangle<int>> hiddenRuns, drawnRuns;

    const auto addRun = [step] (std::vector<juce::Rectangle<int>>& runs, int x0, int x1, int y)
    {
        for (auto& r : runs)
        {
            if (r.getBottom() == y && r.getX() == x0 && r.getRight() == x1)
            {
                r.setHeight (r.getHeight() + step);
                return;
            }
        }

        runs.emplace_back (x0, y, x1 - x0, step);
    };

    for (int y = top; y < area.getBottom(); y += step)
    {
        int hiddenStart = -1, drawnStart = -1;

        for (int x = left; x <= area.getRight(); x += step)
        {
            auto opaque = false, clear = true;

            if (x < area.getRight())
            {
                const auto device = (juce::Rectangle<float> (float (x), float (y), float (step), float (step)) * s)
                                        .getSmallestIntegerContainer() - shift;
                opaque = cover.all (cover.opaque, device);
                clear = ! opaque && cover.all (cover.clear, device);
            }

            if (opaque && hiddenStart < 0)
                hiddenStart = x;

            if (! opaque && hiddenStart >= 0)
            {
                addRun (hiddenRuns, hiddenStart, x, y);
                hiddenStart = -1;
            }

            if (! clear && drawnStart < 0)
                drawnStart = x;

            if (clear && drawnStart >= 0)
            {
                addRun (drawnRuns, drawnStart, x, y);
                drawnStart = -1;
            }
        }
    }

    for (const auto& r : hiddenRuns)
        hidden.addWithoutMerging (r);

    for (const auto& r : drawnRuns)
        drawn.addWithoutMerging (r);

    return true;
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
