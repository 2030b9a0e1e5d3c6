// The pictures the paint keeps between paints: a paint from them looks like a paint straight from
// the art, and they are dropped when the window is resized or the decoded art is released.
#include "EditorTestSupport.h"

#include <iostream>

using namespace editortest;

namespace
{
    struct Difference
    {
        int maximum = 0;        // largest difference of one channel, 0..255
        double mean = 0.0;      // mean channel difference over the pixels that differ at all
        double overall = 0.0;   // mean channel difference over the whole picture
        int pixels = 0;         // pixels that differ at all
    };

    Difference compare (const juce::Image& a, const juce::Image& b)
    {
        Difference d;
        double sum = 0.0;
        const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < a.getHeight(); ++y)
        {
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto ca = pa.getPixelColour (x, y), cb = pb.getPixelColour (x, y);
                const int diffs[] { std::abs (int (ca.getRed()) - int (cb.getRed())),
                                    std::abs (int (ca.getGreen()) - int (cb.getGreen())),
                                    std::abs (int (ca.getBlue()) - int (cb.getBlue())),
                                    std::abs (int (ca.getAlpha()) - int (cb.getAlpha())) };
                const auto total = diffs[0] + diffs[1] + diffs[2] + diffs[3];

                if (total > 0)
                {
                    ++d.pixels;
                    sum += total / 4.0;
                    d.maximum = juce::jmax (d.maximum, juce::jmax (diffs[0], diffs[1]), juce::jmax (diffs[2], diffs[3]));
                }
            }
        }

        d.mean = d.pixels > 0 ? sum / d.pixels : 0.0;
        d.overall = sum / (double (a.getWidth()) * a.getHeight());
        return d;
    }

    // The difference of two pictures, 40 times brighter, on black.
    juce::Image amplifiedDifference (const juce::Image& a, const juce::Image& b)
    {
        juce::Image out (juce::Image::RGB, a.getWidth(), a.getHeight(), true);

        for (int y = 0; y < a.getHeight(); ++y)
        {
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto ca = a.getPixelAt (x, y), cb = b.getPixelAt (x, y);
                auto channel = [] (juce::uint8 u, juce::uint8 v)
                {
                    return juce::uint8 (juce::jmin (255, 40 * std::abs (int (u) - int (v))));
                };
                out.setPixelAt (x, y, juce::Colour (channel (ca.getRed(), cb.getRed()), channel (ca.getGreen(), cb.getGreen()),
                                                    channel (ca.getBlue(), cb.getBlue())));
            }
        }

        return out;
    }

    std::ostream& operator<< (std::ostream& out, const Difference& d)
    {
        return out << "max " << d.maximum << ", mean " << d.mean << " over " << d.pixels << " px, overall " << d.overall;
    }

    enum class Playing { still, typical, hard };

    // Ticks from tick `first` to tick `last` (excluded) of a way of playing.
    void play (Bench& bench, Playing playing, int first, int last)
    {
        for (int i = first; i < last; ++i)
        {
            if (playing == Playing::still)
                bench.tick();
            else if (playing == Playing::typical)
                bench.feed (8.0f + 3.0f * std::sin (float (i) * 0.7f), -20.0f);
            else
                bench.feed (i % 8 == 0 ? 22.0f : 6.0f + float (i % 5), i % 8 == 0 ? -3.0f : -26.0f);
        }
    }

    // Paints the areas into a copy of the picture, at the scale the picture was made at.
    juce::Image paintAreas (VorlEditor& editor, const juce::Image& before, const std::vector<juce::Rectangle<int>>& areas,
                            float scale)
    {
        auto image = before.createCopy();
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        juce::RectangleList<int> list;

        for (auto r : areas)
            list.add (r);

        g.reduceClipRegion (list);
        editor.paintEntireComponent (g, true);
        return image;
    }
}

//==============================================================================
TEST (VorlEditorPaint, KeptPicturesPaintLikeTheArt)
{
    // Window size over design size, device pixels per component pixel, knob, playing.
    struct Case { float size; float device; float knob; Playing playing; };
    const Case cases[] {
        { 1.0f, 1.0f, 35.0f, Playing::still },
        { 1.0f, 1.0f, 50.0f, Playing::typical },
        { 1.5f, 1.0f, 50.0f, Playing::typical },
        { 1.5f, 1.0f, 80.0f, Playing::still },
        { 2.0f, 1.0f, 50.0f, Playing::typical },
        { 2.0f, 1.0f, 90.0f, Playing::hard },
        { 1.0f, 1.0f, 90.0f, Playing::hard },
        { 1.5f, 1.0f, 90.0f, Playing::hard },
        { 1.0f, 2.0f, 90.0f, Playing::hard },     // a display of pixel scale 2
        { 1.0f, 1.5f, 60.0f, Playing::typical },  // a display of pixel scale 1.5
        { 1.25f, 1.0f, 100.0f, Playing::hard },
    };

    for (const auto& c : cases)
    {
        const auto label = juce::String (c.size) + "x window, " + juce::String (c.device) + "x display, knob "
                         + juce::String (c.knob) + ", playing " + juce::String (int (c.playing));
        Bench bench (c.knob);
        bench.editor->setSize (juce::roundToInt (600 * c.size), juce::roundToInt (450 * c.size));
        play (bench, c.playing, 0, 120);
        auto& cache = bench.editor->getPaintCache();

        // The first paint at a size makes no window-sized picture; the second does, and keeps
        // pictures of layers.
        bench.render (c.device);
        EXPECT_FALSE (cache.rigReady) << label;
        const auto second = bench.render (c.device);
        const auto third = bench.render (c.device);
        EXPECT_GT (cache.bytes(), 0) << label;

        cache.enabled = false;
        const auto direct = bench.render (c.device);
        cache.enabled = true;

        if (c.playing == Playing::typical && c.device == 1.0f)
        {
            const auto name = "editor_paint_" + juce::String (c.size) + "x_";
            kittest::saveLook (third, name + "kept");
            kittest::saveLook (direct, name + "direct");
            kittest::saveLook (amplifiedDifference (third, direct), name + "difference40");
        }

        for (const auto* kept : { &second, &third })
        {
            const auto d = compare (*kept, direct);
            std::cout << label << ": " << d << "\n";
            EXPECT_LE (d.maximum, 4) << label << ": " << d;
            EXPECT_LT (d.mean, 1.0) << label << ": " << d;
            EXPECT_LT (d.overall, 0.01) << label << ": " << d;
        }

        // The dirty areas of the next ticks, each painted over the picture before; playing hard,
        // they are painted with the rig shaking and splinters flying.
        auto kept = third, fromArt = direct;
        int shaking = 0;

        for (int i = 120; i < 128; ++i)
        {
            bench.repaints.clear();
            play (bench, c.playing == Playing::still ? Playing::typical : c.playing, i, i + 1);
            const auto splinters = bench.rig().splinterProgress (0) < 1.0f && bench.rig().splinterProgress (1) < 1.0f;
            shaking += (! bench.rig().offset().isOrigin() && splinters) ? 1 : 0;
            kept = paintAreas (*bench.editor, kept, bench.repaints, c.device);
            cache.enabled = false;
            fromArt = paintAreas (*bench.editor, fromArt, bench.repaints, c.device);
            cache.enabled = true;
        }

        if (c.playing == Playing::hard)
        {
            EXPECT_GE (shaking, 4) << label;
        }

        const auto d = compare (kept, fromArt);
        std::cout << label << ", dirty areas: " << d << "\n";
        EXPECT_LE (d.maximum, 4) << label << ": " << d;
        EXPECT_LT (d.mean, 1.0) << label << ": " << d;
        EXPECT_LT (d.overall, 0.01) << label << ": " << d;

        // The areas asked for are all that changed: painting only them gives the whole picture.
        cache.enabled = false;
        const auto whole = bench.render (c.device);
        cache.enabled = true;
        EXPECT_LE (compare (fromArt, whole).maximum, 4) << label;
    }
}

TEST (VorlEditorPaint, KeptPicturesAreDroppedOnResizeAndRelease)
{
    Bench bench (50.0f);
    auto& editor = *bench.editor;
    auto& cache = bench.editor->getPaintCache();

    for (int i = 0; i < 60; ++i)
        bench.feed (8.0f + 3.0f * std::sin (float (i) * 0.7f), -20.0f);

    bench.render();
    bench.render();
    const auto kept = cache.bytes();
    // The parts of the rig copied rather than blended, in device px, are kept with their pixels.
    ASSERT_FALSE (cache.rigOpaque.empty());
    const auto areaOf = [] (juce::Rectangle<int> r) { return double (r.getWidth()) * r.getHeight(); };
    const auto largest = areaOf (cache.rigOpaque.front());
    EXPECT_GT (largest, 150 * 100);
    EXPECT_GT (kept, 3 * largest);
    EXPECT_FALSE (cache.opaque.empty());

    // A resize drops every picture; the first paint at the new size keeps none (only which parts
    // of the pictures it resampled are empty), the next one keeps them at the new size.
    editor.setSize (900, 675);
    EXPECT_EQ (cache.bytes(), 0);
    bench.render();
    EXPECT_FALSE (cache.rigReady);
    EXPECT_EQ (cache.pictures.size(), 0);
    EXPECT_LT (cache.bytes(), 200000);
    const auto resized = bench.render();
    EXPECT_NEAR (areaOf (cache.rigOpaque.front()) / largest, 1.5 * 1.5, 0.25);
    EXPECT_GT (cache.bytes(), kept);
    cache.enabled = false;
    EXPECT_LE (compare (resized, bench.render()).maximum, 4);
    cache.enabled = true;

    // A paint at another display scale starts again too.
    bench.render (2.0f);
    EXPECT_FALSE (cache.rigReady);
    EXPECT_EQ (cache.pictures.size(), 0);
    bench.render (2.0f);
    EXPECT_NEAR (areaOf (cache.rigOpaque.front()) / largest, 3.0 * 3.0, 1.0);

    // Releasing the decoded art releases the kept pictures and what was learnt from the art.
    editor.releaseDecoded();
    EXPECT_EQ (cache.bytes(), 0);
    EXPECT_TRUE (cache.opaque.empty());
    EXPECT_FALSE (cache.rigReady);

    // Afterwards the paint starts from the art again and looks as before.
    const auto first = bench.render (2.0f);
    const auto second = bench.render (2.0f);
    EXPECT_TRUE (cache.rigReady);
    cache.enabled = false;
    const auto direct = bench.render (2.0f);
    cache.enabled = true;
    EXPECT_LE (compare (first, direct).maximum, 4);
    EXPECT_LE (compare (second, direct).maximum, 4);
}
