// The paint's machinery: pictures kept in device pixels and drawn again as copies, and the
// redraw rate thinned out while paints take more than their share of the frame.
#include "EditorTestSupport.h"
#include "RedrawPacer.h"
#include "SpriteCache.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // A picture with hard edges and soft ones, so that a resampling slip shows.
    juce::Image testPicture()
    {
        juce::Image image (juce::Image::ARGB, 61, 43, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::orange);
        g.fillEllipse (3.0f, 2.0f, 40.0f, 37.0f);
        g.setColour (juce::Colours::navy.withAlpha (0.7f));

        for (int x = 0; x < 61; x += 6)
            g.fillRect (x, 0, 2, 43);

        g.setGradientFill (juce::ColourGradient (juce::Colours::white, 30.0f, 20.0f, juce::Colours::transparentBlack,
                                                 60.0f, 40.0f, true));
        g.fillRect (30, 10, 31, 33);
        return image;
    }

    // The same inside a transparent margin, which the editor's own sampler needs.
    juce::Image withMargin (const juce::Image& picture, int margin)
    {
        juce::Image image (juce::Image::ARGB, picture.getWidth() + 2 * margin, picture.getHeight() + 2 * margin, true);
        juce::Graphics g (image);
        g.drawImageAt (picture, margin, margin);
        return image;
    }

    int largestDifference (const juce::Image& a, const juce::Image& b)
    {
        int most = 0;

        for (int y = 0; y < a.getHeight(); ++y)
        {
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                most = juce::jmax (most, std::abs (int (p.getRed()) - int (q.getRed())),
                                   std::abs (int (p.getGreen()) - int (q.getGreen())),
                                   juce::jmax (std::abs (int (p.getBlue()) - int (q.getBlue())),
                                               std::abs (int (p.getAlpha()) - int (q.getAlpha()))));
            }
        }

        return most;
    }

    // A canvas of `size` user px at `scale` device px per user px, over a patterned background.
    struct Canvas
    {
        Canvas (int size, float scaleToUse) : scale (scaleToUse)
        {
            const auto side = juce::roundToInt (float (size) * scale);
            image = juce::Image (juce::Image::ARGB, side, side, true);
            juce::Graphics g (image);
            g.fillCheckerBoard (image.getBounds().toFloat(), 7.0f, 7.0f, juce::Colours::darkgrey, juce::Colours::beige);
        }

        template <typename Draw>
        void paint (Draw&& draw)
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.setOpacity (0.8f);
            draw (g);
        }

        float scale;
        juce::Image image;
    };
}

TEST (SpriteCache, KeptPicturesDrawLikeTheRendererAndMoveByWholeDevicePixels)
{
    // Without a margin the renderer resamples; with one, the editor's own sampler does.
    const juce::Image pictures[] { testPicture(), withMargin (testPicture(), 5) };

    struct Case { float scale; juce::AffineTransform shape; };
    const Case cases[] {
        { 1.0f, juce::AffineTransform::rotation (0.3f).scaled (0.8f) },
        { 1.5f, juce::AffineTransform::scale (1.37f, 0.91f) },
        { 2.0f, juce::AffineTransform::rotation (-0.05f, 30.0f, 20.0f) },
        { 2.0f, juce::AffineTransform::scale (0.55f).rotated (2.4f) },
        { 1.0f, juce::AffineTransform::scale (2.3f).rotated (-0.7f) },
        { 3.0f, juce::AffineTransform::scale (0.45f, 0.5f).rotated (1.1f) },
    };

    for (const auto& picture : pictures)
    for (const auto& c : cases)
    {
        vorl::SpriteCache cache (1 << 20);
        // Moves by whole device pixels from a position off the pixel grid.
        const juce::Point<float> moves[] { { 0.0f, 0.0f }, { 3.0f, -2.0f }, { 7.0f, 5.0f }, { -4.0f, 9.0f } };

        for (const auto move : moves)
        {
            const auto at = juce::Point<float> (60.3f, 55.7f) + move / c.scale;
            const auto t = c.shape.translated (at);
            Canvas kept (140, c.scale), direct (140, c.scale);
            kept.paint ([&] (juce::Graphics& g) { cache.draw (g, &picture, 0, picture, t, c.scale); });
            direct.paint ([&] (juce::Graphics& g) { g.drawImageTransformed (picture, t); });
            EXPECT_LE (largestDifference (kept.image, direct.image), 2) << c.scale << " " << move.toString();
        }

        // The first draw resampled, the second kept its picture, the others copied it.
        EXPECT_EQ (cache.misses, 2) << c.scale;
        EXPECT_EQ (cache.hits, 2) << c.scale;
        EXPECT_EQ (cache.size(), 1) << c.scale;
        EXPECT_GT (cache.bytes(), 0) << c.scale;

        // Half a device pixel off is another picture; so is another variant of the same source.
        Canvas other (140, c.scale);
        other.paint ([&] (juce::Graphics& g)
        {
            cache.draw (g, &picture, 0, picture, c.shape.translated (60.3f + 0.5f / c.scale, 55.7f), c.scale);
            cache.draw (g, &picture, 1, picture, c.shape.translated (60.3f, 55.7f), c.scale);
        });
        EXPECT_EQ (cache.hits, 2) << c.scale;
    }
}

TEST (SpriteCache, ASparsePictureIsResampledOnlyWhereItHasPixels)
{
    // Two small marks far apart on a large empty picture, drawn large and turned, once (so
    // directly) and then kept, over a canvas with a clip of two areas.
    juce::Image sparse (juce::Image::ARGB, 300, 220, true);
    {
        juce::Graphics g (sparse);
        g.setColour (juce::Colours::red);
        g.fillEllipse (10.0f, 12.0f, 9.0f, 7.0f);
        g.setColour (juce::Colours::cyan.withAlpha (0.5f));
        g.fillRect (240, 170, 40, 33);
        g.setColour (juce::Colours::white);
        g.drawLine (150.0f, 0.0f, 151.0f, 219.0f, 1.3f);
    }

    // Along the right edge, where every row of blocks ends (the renderer resamples); or inside
    // a transparent margin (the editor's own sampler does, block by block).
    auto edged = sparse.createCopy();
    juce::Graphics (edged).fillRect (294, 0, 6, 220);
    const juce::Image pictures[] { edged, withMargin (sparse, 4) };

    for (const auto& picture : pictures)
    for (const auto scale : { 1.0f, 2.0f, 3.0f })
    {
        vorl::SpriteCache cache (1 << 22);
        const auto t = juce::AffineTransform::rotation (0.2f).scaled (1.4f).translated (40.3f, 20.6f);

        for (int pass = 0; pass < 3; ++pass)
        {
            Canvas kept (480, scale), direct (480, scale);
            const auto clip = [] (juce::Graphics& g)
            {
                juce::RectangleList<int> areas;
                areas.add ({ 0, 0, 480, 200 });
                areas.add ({ 100, 250, 300, 200 });
                g.reduceClipRegion (areas);
            };
            kept.paint ([&] (juce::Graphics& g) { clip (g); cache.draw (g, &picture, 0, picture, t, scale); });
            direct.paint ([&] (juce::Graphics& g) { clip (g); g.drawImageTransformed (picture, t); });
            EXPECT_LE (largestDifference (kept.image, direct.image), 2) << scale << " pass " << pass;
        }
    }
}

TEST (SpriteCache, CopiesAreNotKeptAndTheBudgetDropsTheLeastRecentlyDrawn)
{
    const auto picture = testPicture();
    Canvas canvas (300, 1.0f);

    // A plain copy costs the renderer no resampling: nothing to keep.
    vorl::SpriteCache copies (1 << 20);
    canvas.paint ([&] (juce::Graphics& g)
    {
        for (int i = 0; i < 3; ++i)
            copies.draw (g, &picture, 0, picture, juce::AffineTransform::translation (10.0f + float (i), 10.0f), 1.0f);
    });
    EXPECT_EQ (copies.size(), 0);
    EXPECT_EQ (copies.bytes(), 0);

    // Room for about two rotated pictures: the third evicts the one drawn least recently.
    const auto one = 4 * 65 * 50;
    vorl::SpriteCache cache (2 * one + one / 2);
    auto drawAt = [&] (float angle)
    {
        canvas.paint ([&] (juce::Graphics& g)
        {
            for (int i = 0; i < 2; ++i)
                cache.draw (g, &picture, 0, picture, juce::AffineTransform::rotation (angle).translated (100.0f, 100.0f), 1.0f);
        });
    };

    drawAt (0.1f);
    drawAt (0.2f);
    EXPECT_EQ (cache.size(), 2);
    drawAt (0.1f);  // now the most recent
    drawAt (0.3f);
    EXPECT_EQ (cache.size(), 2);
    EXPECT_LE (cache.keptBytes(), 2 * one + one / 2);

    const auto hits = cache.hits;
    drawAt (0.1f);
    EXPECT_EQ (cache.hits, hits + 2);  // kept
    drawAt (0.2f);
    EXPECT_EQ (cache.hits, hits + 2);  // evicted: drawn directly, then kept again
    EXPECT_EQ (cache.size(), 2);

    cache.clear();
    EXPECT_EQ (cache.size(), 0);
    EXPECT_EQ (cache.bytes(), 0);
}

TEST (SpriteCache, StepsAndDeviceSnapping)
{
    EXPECT_FLOAT_EQ (vorl::paintStep (0.26f, 0.1f), 0.3f);
    EXPECT_FLOAT_EQ (vorl::paintStep (-3.94f, 0.1f), -3.9f);
    EXPECT_FLOAT_EQ (vorl::paintStep (1.0f, 0.01f), 1.0f);

    // Design to component at 1.5 times, 10 px in; a display of pixel scale 2: 3 device px per
    // design px.
    const auto toComponent = juce::AffineTransform::scale (1.5f).translated (10.0f, 4.0f);

    for (const auto p : { juce::Point<float> (100.1f, 200.4f), juce::Point<float> (-3.3f, 0.49f) })
    {
        const auto snapped = vorl::snapToDevice (p, toComponent, 2.0f);
        const auto device = snapped.transformedBy (toComponent) * 2.0f;
        EXPECT_NEAR (device.x, std::round (device.x), 1.0e-3f);
        EXPECT_NEAR (device.y, std::round (device.y), 1.0e-3f);
        EXPECT_LE (std::abs (snapped.x - p.x), 0.5f / 3.0f + 1.0e-4f);
        EXPECT_LE (std::abs (snapped.y - p.y), 0.5f / 3.0f + 1.0e-4f);
    }
}

//==============================================================================
TEST (RedrawPacer, SlowPaintsThinTheRedrawsForAWhile)
{
    // Paint length (ms) and the ticks per redraw it leads to.
    const std::pair<double, int> cases[] { { 5.5, 1 }, { 5.6, 2 }, { 11.0, 2 }, { 11.2, 3 }, { 16.0, 3 }, { 40.0, 4 } };

    for (const auto& [ms, interval] : cases)
    {
        vorl::RedrawPacer pacer;
        std::vector<juce::Rectangle<int>> passed;
        pacer.onRepaint = [&passed] (juce::Rectangle<int> r) { passed.push_back (r); };
        pacer.paintTook (ms);
        EXPECT_EQ (pacer.interval(), interval) << ms;

        // Every tick asks for an area; they come out every interval-th tick, all of them.
        int redraws = 0;
        std::vector<juce::Rectangle<int>> asked;
        juce::RectangleList<int> given;

        for (int tick = 0; tick < 24; ++tick)
        {
            passed.clear();
            const juce::Rectangle<int> area (10 * tick, 5, 8, 8);
            asked.push_back (area);
            pacer.request (area);
            pacer.endTick();
            redraws += passed.empty() ? 0 : 1;

            for (auto r : passed)
                given.add (r);
        }

        EXPECT_EQ (redraws, 24 / interval) << ms;

        for (auto area : asked)
            EXPECT_TRUE (given.containsRectangle (area)) << ms << " " << area.toString();
    }

    // Calm: calmTicks after the last slow paint, every tick redraws again.
    vorl::RedrawPacer pacer;
    pacer.paintTook (9.0);

    for (int tick = 0; tick < vorl::RedrawPacer::calmTicks - 1; ++tick)
        pacer.endTick();

    EXPECT_EQ (pacer.interval(), 2);
    pacer.endTick();
    EXPECT_EQ (pacer.interval(), 1);
}

namespace
{
    // An editor at 2x playing hard on a test clock whose paints take paintMs of it; each tick it
    // paints what it asked for into its canvas.
    struct PacedRun
    {
        explicit PacedRun (double paintMsToUse) : paintMs (paintMsToUse)
        {
            auto* p = processor.parameterStore.getParameter ("vorl");
            p->setValueNotifyingHost (p->convertTo0to1 (90.0f));
            VorlEditor::Seams seams;
            seams.nowMs = [this] { return painting ? (now += paintMs) : now; };  // a paint reads it twice
            seams.repaintRequested = [this] (juce::Rectangle<int> r) { areas.push_back (r); };
            editor = std::make_unique<VorlEditor> (vorl::editorLink (processor), editortest::productArt(), seams);
            editor->getFrameTimer().stopTimer();
            editor->setSize (1200, 900);
            canvas = juce::Image (juce::Image::ARGB, 1200, 900, true);
            paint (editor->getLocalBounds());
        }

        // Tick i of hard playing, on its own time: a hit every 8 ticks.
        void step (int i)
        {
            processor.blockCounter.fetch_add (1);
            processor.peakReductionDb.store (i % 8 == 0 ? 22.0f : 6.0f + float (i % 5));
            processor.peakInputLevel.store (i % 8 == 0 ? 0.7f : 0.05f);
            now = 10000.0 + double (i) * 1000.0 / 60.0;
            areas.clear();
            editor->getFrameTimer().timerCallback();

            if (areas.empty())
                return;

            ++redraws;
            juce::RectangleList<int> list;

            for (auto r : areas)
                list.add (r);

            paint (list);
        }

        void paint (const juce::RectangleList<int>& list)
        {
            painting = true;
            juce::Graphics g (canvas);
            g.reduceClipRegion (list);
            editor->paintEntireComponent (g, true);
            painting = false;
        }

        double paintMs;
        double now = 10000.0;
        bool painting = false;
        int redraws = 0;
        std::vector<juce::Rectangle<int>> areas;
        VorlProcessor processor;
        std::unique_ptr<VorlEditor> editor;
        juce::Image canvas;
    };
}

TEST (RedrawPacer, ASlowPaintHalvesTheRedrawsAndTheAnimationKeepsItsTime)
{
    PacedRun fast (1.0), slow (8.0);

    for (int i = 1; i <= 60; ++i)
    {
        fast.step (i);
        slow.step (i);
    }

    // One second: every tick redrew in one, every second tick in the other.
    EXPECT_EQ (fast.redraws, 60);
    EXPECT_EQ (slow.redraws, 30);

    // The state after one second is the same.
    auto& a = *fast.editor;
    auto& b = *slow.editor;
    EXPECT_EQ (a.getMeters().clockSeconds(), b.getMeters().clockSeconds());
    EXPECT_EQ (a.getRig().offset(), b.getRig().offset());
    EXPECT_EQ (a.getFace().frame(), b.getFace().frame());
    EXPECT_EQ (a.getRig().handleAngle(), b.getRig().handleAngle());
    EXPECT_EQ (a.getLamp().drawnLevel(), b.getLamp().drawnLevel());
    EXPECT_EQ (a.getLamp().drawnPulse(), b.getLamp().drawnPulse());
    EXPECT_EQ (a.getRig().splinterProgress (0), b.getRig().splinterProgress (0));

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (a.getRig().drawnTunerAngle (i), b.getRig().drawnTunerAngle (i)) << i;

    for (size_t i = 0; i < a.getSprites().sweat.size(); ++i)
    {
        EXPECT_EQ (a.getSprites().sweat[i].active, b.getSprites().sweat[i].active) << i;
        EXPECT_EQ (a.getSprites().sweat[i].y, b.getSprites().sweat[i].y) << i;
        EXPECT_EQ (a.getSprites().flakes[i].x, b.getSprites().flakes[i].x) << i;
    }

    // And so is the picture once the held areas are drawn: none was lost.
    for (int i = 61; slow.areas.empty() && i < 65; ++i)
    {
        fast.step (i);
        slow.step (i);
    }

    EXPECT_FALSE (slow.areas.empty());
    EXPECT_LE (largestDifference (fast.canvas, slow.canvas), 4);

    // The one generator drew as many numbers in both: a new drop comes out the same.
    a.getSprites().spawnDrop();
    b.getSprites().spawnDrop();

    for (size_t i = 0; i < a.getSprites().sweat.size(); ++i)
    {
        EXPECT_EQ (a.getSprites().sweat[i].vx, b.getSprites().sweat[i].vx) << i;
        EXPECT_EQ (a.getSprites().sweat[i].rotation, b.getSprites().sweat[i].rotation) << i;
    }
}
