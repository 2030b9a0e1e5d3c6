/*
 * Checks the shared editor frame through a test editor: where the design area, content, title and
 * logo land at a given window size, how large the window opens on given screens, and what gets
 * painted. The geometry tests build a processor, a catalogue and an editor, set a size and then
 * read rectangles back, so the catalogue must hold its art before the editor is built from it. The
 * painting tests render the same editor into an image and probe single pixels or count them. The
 * later tests cover the art store that editors share, the about panel and the logo badge. Expected
 * numbers are worked out for a 600 x 450 design.
 */
#include "KitTestSupport.h"

using namespace kittest;

namespace
{
    // Product-like art: panel, logo, and the layout entries the frame reads.
    void addPanelArt (TestCatalogue& catalogue, bool withLogo = true, bool withLayout = true)
    {
        // The painting tests look for this exact colour, so the panel is one flat fill that stays
        // the same at any scale.
        catalogue.addPng ("panel1x_png", solid (600, 450, juce::Colour (0xff336699)));

        if (withLogo)
            catalogue.addPng ("logo1x_png", solid (44, 44, juce::Colour (0xffcc3333)));

        // Entries are in design units with the order x, y, width, height; at twice the design size
        // the logo entry becomes 1100, 800, 88, 88.
        if (withLayout)
            catalogue.addJson ("art_json", R"({ "design": { "width": 600, "height": 450 },
                "layout": { "content": [0, 0, 600, 450], "logo": [550, 400, 44, 44] } })");
    }

    // The right and bottom edges are exclusive: an area of { 12, 0, 60, 30 } covers x from 12 to
    // 71 and y from 0 to 29.
    int countPixels (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> test)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += test (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    }
}

//==============================================================================
struct AreaCase { int width, height; juce::Rectangle<int> area; float scale; };
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Failures then name the window size instead of dumping the bytes of the case.
inline void PrintTo (const AreaCase& c, std::ostream* os) { *os << c.width << " x " << c.height; }

class DesignArea : public ::testing::TestWithParam<AreaCase> {};

TEST_P (DesignArea, FitsAndCentresTheDesign)
{
    const auto& c = GetParam();
    TestProcessor processor;
    TestCatalogue catalogue;
    TestEditor editor (processor, catalogue.source());
    editor.setSize (c.width, c.height);

    EXPECT_EQ (editor.getDesignArea(), c.area);
    EXPECT_NEAR (editor.getDesignScale(), c.scale, 1e-4f);
    // The art set keeps its own copy of the scale, which must already match after setSize, before
    // anything is painted.
    EXPECT_FLOAT_EQ (editor.getArtSet().designScale, editor.getDesignScale());
}

// The smaller of the two ratios wins and the spare room is split evenly. For 900 x 450 the height
// allows only 1.0, so 300 px are left over and x is 150. For 1200 x 700 the ratio 700 / 450 gives
// a width of 933.3, rounded to 933, and x is 133.5, rounded to 134. The expected scale is 933 /
// 600 = 1.555 and not 1.5556: it follows the rounded width, and the tolerance of 1e-4 is tight
// enough to tell them apart.
INSTANTIATE_TEST_SUITE_P (Windows, DesignArea, ::testing::Values (
    AreaCase { 600, 450, { 0, 0, 600, 450 }, 1.0f },
    AreaCase { 900, 450, { 150, 0, 600, 450 }, 1.0f },
    AreaCase { 1200, 900, { 0, 0, 1200, 900 }, 2.0f },
    AreaCase { 1200, 700, { 134, 0, 933, 700 }, 933.0f / 600.0f },
    AreaCase { 600, 1000, { 0, 275, 600, 450 }, 1.0f }));

// One zero dimension is enough: with a design of 0 x 450 the whole window becomes the design area
// and the scale stays at 1, so no division by the zero width may show up in the results.
TEST (EditorFrame, NoDesignSizeDisablesLetterboxing)
{
    TestProcessor processor;
    TestCatalogue catalogue;
    TestEditor editor (processor, catalogue.source(), 0, 450);
    editor.setSize (700, 300);
    EXPECT_EQ (editor.getDesignArea(), juce::Rectangle<int> (0, 0, 700, 300));
    EXPECT_FLOAT_EQ (editor.getDesignScale(), 1.0f);
}

//==============================================================================
TEST (EditorFrame, AreasWithoutPanelArtFollowTheFallbackHeader)
{
    TestProcessor processor;
    TestCatalogue catalogue;
    TestEditor editor (processor, catalogue.source());

    editor.setSize (600, 450);
    // The top is a 30 unit header plus a 12 unit margin. The margin also applies at the sides and
    // the bottom, which leaves 600 - 24 = 576 by 450 - 42 - 12 = 396.
    EXPECT_EQ (editor.getContentArea(), juce::Rectangle<int> (12, 42, 576, 396));
    EXPECT_EQ (editor.lastContent, editor.getContentArea());
    EXPECT_EQ (editor.getTitleArea(), juce::Rectangle<int> (12, 0, 576, 30));
    // The 24 unit square ends at the right margin, 564 + 24 = 588, and is centred in the header,
    // (30 - 24) / 2 = 3. The area exists without logo art; only the badge is hidden.
    EXPECT_EQ (editor.getLogoArea(), juce::Rectangle<int> (564, 3, 24, 24));
    EXPECT_FALSE (editor.getLogoBadge().isVisible());

    editor.setSize (1200, 900);
    EXPECT_EQ (editor.getContentArea(), juce::Rectangle<int> (24, 84, 1152, 792));
    EXPECT_EQ (editor.getLogoArea(), juce::Rectangle<int> (1128, 6, 48, 48));

    // The design area starts at x = 150 here, so the content starts at 150 + 12 = 162 while its
    // size stays that of scale 1.
    editor.setSize (900, 450);  // letterboxed: everything moves with the design area
    EXPECT_EQ (editor.getContentArea(), juce::Rectangle<int> (162, 42, 576, 396));
}

TEST (EditorFrame, AreasWithPanelArtComeFromTheLayout)
{
    TestProcessor processor;
    TestCatalogue catalogue;
    addPanelArt (catalogue);
    TestEditor editor (processor, catalogue.source());

    editor.setSize (600, 450);
    EXPECT_EQ (editor.getContentArea(), juce::Rectangle<int> (0, 0, 600, 450));
    EXPECT_EQ (editor.getLogoArea(), juce::Rectangle<int> (550, 400, 44, 44));
    EXPECT_TRUE (editor.getLogoBadge().isVisible());
    // The badge component is placed on the logo area itself, so clicks and drawing share one
    // rectangle.
    EXPECT_EQ (editor.getLogoBadge().getBounds(), editor.getLogoArea());

    editor.setSize (1200, 900);
    EXPECT_EQ (editor.getLogoBadge().getBounds(), juce::Rectangle<int> (1100, 800, 88, 88));
    // A name the layout lacks gives the passed fallback, scaled like an entry would be. At scale 2
    // the x of 10.25 becomes 20.5 and ends up as 20, while the width stays 60.
    EXPECT_EQ (editor.layoutRect ("missing", { 10.25f, 20, 30, 40 }), juce::Rectangle<int> (20, 40, 60, 80));
}

TEST (EditorFrame, PanelWithoutLayoutUsesTheFallbackRectangles)
{
    TestProcessor processor;
    TestCatalogue catalogue;
    addPanelArt (catalogue, false, false);
    TestEditor editor (processor, catalogue.source());
    editor.setSize (600, 450);

    // With panel art but no layout the content begins directly under the header, at 30 instead of
    // 42, so its height is 450 - 30 - 12 = 408. This differs from the case with no panel at all.
    EXPECT_EQ (editor.getContentArea(), juce::Rectangle<int> (12, 30, 576, 408));
    EXPECT_EQ (editor.getLogoArea(), juce::Rectangle<int> (564, 3, 24, 24));
    EXPECT_FALSE (editor.getLogoBadge().isVisible());
}

//==============================================================================
struct DisplayCase { std::vector<juce::Rectangle<int>> areas; float scale; int width, height; };
inline void PrintTo (const DisplayCase& c, std::ostream* os) { for (auto& a : c.areas) *os << a.toString() << "; "; }

class OpeningSize : public ::testing::TestWithParam<DisplayCase> {};

TEST_P (OpeningSize, FitsTheSmallerUsableScreen)
{
    const auto& c = GetParam();
    juce::Array<juce::Rectangle<int>> areas;
    for (const auto& a : c.areas)
        areas.add (a);
    // The calculation is static and takes plain rectangles, so screen setups can be tried without
    // an editor or a real display.
    const auto scale = rk::EditorBase::scaleForUserAreas (600, 450, areas);
    EXPECT_NEAR (scale, c.scale, 1e-4f);
    EXPECT_EQ (juce::roundToInt (600.0f * scale), c.width);
    EXPECT_EQ (juce::roundToInt (450.0f * scale), c.height);
}

// The expected scale is 70 % of the usable screen, held between 1.0 and 1.5. A height of 1040
// would give 0.7 * 1040 / 450 = 1.62, cut to 1.5; a height of 500 gives 0.78, raised to 1.0. With
// several screens the smallest width and the smallest height are taken separately: 1280 and 720
// give 1.49 and 1.12, so 1.12 wins. No screens, or one with an empty area, falls back to 1.5.
INSTANTIATE_TEST_SUITE_P (Screens, OpeningSize, ::testing::Values (
    DisplayCase { { { 0, 0, 1920, 1040 } }, 1.5f, 900, 675 },
    DisplayCase { { { 0, 0, 1280, 680 } }, 0.7f * 680.0f / 450.0f, 635, 476 },
    DisplayCase { { { 0, 0, 800, 500 } }, 1.0f, 600, 450 },
    DisplayCase { { { 0, 0, 1920, 1040 }, { 1920, 0, 1280, 680 } }, 0.7f * 680.0f / 450.0f, 635, 476 },
    DisplayCase { { { 0, 0, 1280, 1040 }, { 0, 0, 1920, 720 } }, 1.12f, 672, 504 },  // width of one, height of the other
    DisplayCase { {}, 1.5f, 900, 675 },
    DisplayCase { { { 0, 0, 0, 0 } }, 1.5f, 900, 675 }));

TEST (EditorFrame, SizeToDisplayUsesTheRealScreenAndSetsLimits)
{
    TestProcessor processor;
    TestCatalogue catalogue;
    TestEditor editor (processor, catalogue.source());
    editor.sizeToDisplay();

    // The expectation is computed from the displays of the machine running the test, so it holds
    // on any screen; the fixed numbers are covered by the cases above.
    juce::Array<juce::Rectangle<int>> areas;
    for (const auto& d : juce::Desktop::getInstance().getDisplays().displays)
        areas.add (d.userArea);
    const auto expected = rk::EditorBase::scaleForUserAreas (600, 450, areas);

    EXPECT_EQ (editor.getWidth(), juce::roundToInt (600.0f * expected));
    EXPECT_EQ (editor.getHeight(), juce::roundToInt (450.0f * expected));
    EXPECT_TRUE (editor.isResizable());
    ASSERT_NE (editor.getConstrainer(), nullptr);
    // The minimum is the design size at scale 1, the same floor the opening scale has, so the
    // window can't open smaller than its own limit.
    EXPECT_EQ (editor.getConstrainer()->getMinimumWidth(), 600);
    EXPECT_EQ (editor.getConstrainer()->getMinimumHeight(), 450);
    EXPECT_EQ (editor.getConstrainer()->getMaximumWidth(), 6000);
    EXPECT_EQ (editor.getConstrainer()->getMaximumHeight(), 6000);
}

//==============================================================================
TEST (EditorFrame, ControlParameterIndexOnlyUnderAax)
{
    TestCatalogue catalogue;
    // inner sits inside control, which carries the property, and plain has none. They are declared
    // before the editors because control is used in two of them in turn.
    juce::Component control, inner, plain;
    control.getProperties().set ("rkControlParameterIndex", 1);
    control.addAndMakeVisible (inner);

    {
        // This processor is built without the AAX type, so even the control that carries the
        // property reports -1.
        TestProcessor processor;
        TestEditor editor (processor, catalogue.source());
        editor.addAndMakeVisible (control);
        EXPECT_EQ (editor.getControlParameterIndex (inner), -1);
        EXPECT_EQ (editor.getControlParameterIndex (control), -1);
        editor.removeChildComponent (&control);
    }

    // The processor's constructor reads this setting, so it has to come before the declaration. It
    // is reset straight afterwards, or later processors in this test run would count as AAX too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
    TestProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (processor.wrapperType, juce::AudioProcessor::wrapperType_AAX);

    TestEditor editor (processor, catalogue.source());
    editor.addAndMakeVisible (control);
    editor.addAndMakeVisible (plain);
    EXPECT_EQ (editor.getControlParameterIndex (inner), 1);    // found on the parent
    EXPECT_EQ (editor.getControlParameterIndex (control), 1);
    EXPECT_EQ (editor.getControlParameterIndex (plain), -1);

    // The walk stops below the editor, even if the editor carries the property.
    editor.getProperties().set ("rkControlParameterIndex", 0);
    // The editor's value 0 is neither -1 nor the control's 1, so a walk that went one parent too
    // far would be seen here.
    EXPECT_EQ (editor.getControlParameterIndex (plain), -1);
    editor.removeChildComponent (&control);
}

//==============================================================================
TEST (EditorFrame, FallbackHeaderPaintsTitleVersionAndRule)
{
    TestProcessor processor;
    TestCatalogue catalogue;
    TestEditor editor (processor, catalogue.source());
    editor.setSize (600, 450);
    const auto image = render (editor);
    saveLook (image, "frame_fallback");

    // The background colour is the reference: the probes at x = 5 and x = 595 lie outside the 12
    // px margins, so the rule must leave them untouched.
    const auto ink = rk::palette::ink;
    EXPECT_EQ (image.getPixelAt (300, 200), ink);
    EXPECT_EQ (image.getPixelAt (300, 30), rk::palette::rim);   // the rule under the header
    EXPECT_EQ (image.getPixelAt (5, 30), ink);                  // it starts at the margin
    EXPECT_EQ (image.getPixelAt (595, 30), ink);

    auto bright = [] (juce::Colour c) { return c.getBrightness() > 0.6f; };
    EXPECT_GT (countPixels (image, { 12, 0, 60, 30 }, bright), 20);    // "Vorl" at the left
    // The threshold is lower than for the title because the version text at the right is dimmer.
    // The area ends at 520 + 68 = 588, the right margin.
    EXPECT_GT (countPixels (image, { 520, 0, 68, 30 }, [] (juce::Colour c) { return c.getBrightness() > 0.3f; }), 10);
    EXPECT_EQ (countPixels (image, { 200, 0, 200, 30 }, bright), 0);   // nothing between
}

TEST (EditorFrame, PanelArtFillsTheDesignAreaAndTheLetterboxDarkensOutwards)
{
    TestProcessor processor;
    TestCatalogue catalogue;
    addPanelArt (catalogue);
    // Only the top left 100 x 100 design units are white, so one probe can hit the lettering while
    // others see the panel through the clear rest.
    catalogue.addPng ("lettering1x_png", [] { auto i = canvas (600, 450); i.clear ({ 0, 0, 100, 100 }, juce::Colours::white); return i; }());
    TestEditor editor (processor, catalogue.source());

    editor.setSize (900, 450);
    const auto wide = render (editor);
    saveLook (wide, "frame_panel_letterbox");
    EXPECT_EQ (wide.getPixelAt (400, 225), juce::Colour (0xff336699));   // panel
    // With the design area starting at x = 150, this is design point (50, 50), inside the white
    // square. The panel probe at x = 400 is design x 250, well clear of it.
    EXPECT_EQ (wide.getPixelAt (200, 50), juce::Colours::white);          // lettering over it
    // x = 149 is the last column before the design area, where the darkening has not set in yet.
    EXPECT_EQ (wide.getPixelAt (149, 225), rk::palette::ink);             // letterbox near the centre: untouched
    const auto corner = wide.getPixelAt (0, 0);
    EXPECT_LT (corner.getBrightness(), rk::palette::ink.getBrightness() - 0.03f);  // corners darkened

    editor.setSize (1200, 900);  // exact aspect ratio: no letterbox, no vignette
    const auto exact = render (editor);
    // Both probes are near window corners, where a vignette would be strongest, and outside the
    // lettering, which reaches 200 px at scale 2.
    EXPECT_EQ (exact.getPixelAt (1190, 10), juce::Colour (0xff336699));
    EXPECT_EQ (exact.getPixelAt (10, 890), juce::Colour (0xff336699));
}

// An opaque panel hides the background, so the frame leaves it out under the panel's inside: the
// picture is the one the same panel with an alpha channel paints over the whole background, at
// the edges where the renderer blends the panel too (letterboxed, at fractional scales).
TEST (EditorFrame, AnOpaquePanelPaintsAsIfTheBackgroundWereUnderIt)
{
    // Both formats get the same opaque drawing. The gradient and the one pixel lines every 7 px
    // turn even a small shift or a different blend into a pixel difference, which a flat fill
    // would hide.
    auto picture = [] (juce::Image::PixelFormat format)
    {
        juce::Image image (format, 600, 450, true);
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff336699), 0.0f, 0.0f, juce::Colour (0xffe0a040),
                                                 600.0f, 450.0f, false));
        g.fillAll();
        g.setColour (juce::Colours::white);

        for (int x = 0; x < 600; x += 7)
            g.fillRect (x, 0, 1, 450);

        return image;
    };

    TestProcessor processor;
    TestCatalogue opaque, withAlpha;
    opaque.addPng ("panel1x_png", picture (juce::Image::RGB));
    withAlpha.addPng ("panel1x_png", picture (juce::Image::ARGB));
    TestEditor a (processor, opaque.source()), b (processor, withAlpha.source());

    // The sizes cover an exact fit, a letterbox at scale 1, a letterbox at a fractional scale and
    // a window one pixel larger than the design each way.
    const std::pair<int, int> sizes[] { { 600, 450 }, { 900, 450 }, { 1200, 700 }, { 601, 451 } };

    for (const auto& [w, h] : sizes)
    {
        for (const auto scale : { 1.0f, 1.5f, 2.0f, 3.0f, 0.75f })
        {
            a.setSize (w, h);
            b.setSize (w, h);
            // Painting through a transform stands for a display scale: the components keep their
            // logical size while the pixels grow. Rounding the image size can leave a last row or
            // column only partly covered, such as 601 * 0.75 = 450.75 in 451 pixels, and that edge
            // is compared as well.
            auto draw = [scale] (juce::Component& c)
            {
                juce::Image image (juce::Image::ARGB, juce::roundToInt (float (c.getWidth()) * scale),
                                   juce::roundToInt (float (c.getHeight()) * scale), true);
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale (scale));
                c.paintEntireComponent (g, true);
                return image;
            };
            const auto left = draw (a), right = draw (b);
            // Differences are counted first and checked once, so a failure gives one line per size
            // and scale instead of one per pixel.
            int differing = 0;

            for (int y = 0; y < left.getHeight(); ++y)
                for (int x = 0; x < left.getWidth(); ++x)
                    differing += near (left.getPixelAt (x, y), right.getPixelAt (x, y), 0) ? 0 : 1;

            EXPECT_EQ (differing, 0) << w << " x " << h << " at " << scale;
        }
    }

    // Otherwise the case above would compare two identical paths.
    EXPECT_FALSE (a.getArtSet().panel->getImage (1.0f).hasAlphaChannel());
    EXPECT_TRUE (b.getArtSet().panel->getImage (1.0f).hasAlphaChannel());
}

TEST (EditorFrame, ReleaseDecodedDropsPicturesAndTellsTheSubclass)
{
    TestProcessor processor;
    TestCatalogue catalogue;
    addPanelArt (catalogue);
    TestEditor editor (processor, catalogue.source());
    editor.setSize (600, 450);
    render (editor);

    auto* store = editor.getArtSet().store;
    // Asking for the picture directly makes sure something is decoded, whatever the rendering
    // above needed.
    editor.getArtSet().panel->getImage (1.0f);
    editor.releaseDecoded();
    EXPECT_EQ (editor.released, 1);
    // The store reports what it drops, so 0 here means the editor's call had already emptied it.
    EXPECT_EQ (store->releaseDecoded(), 0);
}

TEST (EditorFrame, EditorsShareOneStoreThatDiesWithTheLast)
{
    TestProcessor processor;
    TestCatalogue catalogue;
    addPanelArt (catalogue);
    const auto source = catalogue.source();
    // A weak pointer watches the cache without keeping it alive; a shared one would make the
    // expiry check below fail.
    std::weak_ptr<rk::ArtStoreCache> weak;

    {
        auto first = std::make_unique<TestEditor> (processor, source);
        auto second = std::make_unique<TestEditor> (processor, source);
        EXPECT_EQ (first->getArtSet().store, second->getArtSet().store);
        weak = rk::ArtStoreCache::shared();

        first->getArtSet().panel->getImage (1.0f);   // decoded once, seen by both
        first.reset();
        EXPECT_FALSE (weak.expired());
        // The picture was decoded through the first editor, which is gone by now. Finding it here
        // shows that the survivor uses the same store and that the first editor's end did not
        // clear it.
        EXPECT_GT (second->getArtSet().store->releaseDecoded(), 0);
        // Decoding again leaves the store filled when the block ends. Otherwise the 0 expected
        // from the next editor would not prove that its store is a new one.
        second->getArtSet().panel->getImage (1.0f);
    }

    EXPECT_TRUE (weak.expired());
    TestEditor again (processor, source);
    EXPECT_EQ (again.getArtSet().store->releaseDecoded(), 0);   // rebuilt: nothing decoded yet
    EXPECT_NE (again.getArtSet().panel, nullptr);
}

//==============================================================================
struct AboutCase { int width, height, rowX, rowWidth, top; };
inline void PrintTo (const AboutCase& c, std::ostream* os) { *os << c.width << " x " << c.height; }

class AboutRows : public ::testing::TestWithParam<AboutCase> {};

// The rows have fixed pixel heights that don't grow with the editor: 38 + 28 + 28, a gap of 12,
// 28, a gap of 4 and 28 make 166. The top is half of what remains, (450 - 166) / 2 = 142.
TEST_P (AboutRows, StackIsCentred)
{
    const auto& c = GetParam();
    TestProcessor processor;
    TestCatalogue catalogue;
    TestEditor editor (processor, catalogue.source());
    editor.setSize (c.width, c.height);
    editor.showAbout();
    auto* panel = editor.getAboutPanel();
    ASSERT_NE (panel, nullptr);

    EXPECT_EQ (panel->getBounds(), editor.getLocalBounds());
    EXPECT_EQ (panel->title.getBounds(), juce::Rectangle<int> (c.rowX, c.top, c.rowWidth, 38));
    EXPECT_EQ (panel->version.getBounds(), juce::Rectangle<int> (c.rowX, c.top + 38, c.rowWidth, 28));
    EXPECT_EQ (panel->byline.getBounds(), juce::Rectangle<int> (c.rowX, c.top + 66, c.rowWidth, 28));
    EXPECT_EQ (panel->siteButton.getBounds(), juce::Rectangle<int> (c.rowX, c.top + 106, c.rowWidth, 28));
    EXPECT_EQ (panel->closeButton.getBounds(), juce::Rectangle<int> (c.rowX, c.top + 138, c.rowWidth, 28));
}

// Rows are 300 wide unless the editor less 12 px on either side is narrower: 200 - 24 = 176. At a
// height of 675 the top is 254.5, which becomes 254.
INSTANTIATE_TEST_SUITE_P (Editors, AboutRows, ::testing::Values (
    AboutCase { 600, 450, 150, 300, 142 },
    AboutCase { 200, 450, 12, 176, 142 },
    AboutCase { 900, 675, 300, 300, 254 }));

TEST (AboutPanel, TextsCloseAndReuse)
{
    TestProcessor processor;
    TestCatalogue catalogue;
    addPanelArt (catalogue);
    TestEditor editor (processor, catalogue.source());
    editor.setSize (600, 450);
    // The panel is not built until it is first shown.
    EXPECT_EQ (editor.getAboutPanel(), nullptr);

    // Calling the handler directly tests the wiring from badge to panel without a desktop window
    // or mouse events.
    editor.getLogoBadge().onClick();
    auto* panel = editor.getAboutPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->isVisible());
    EXPECT_EQ (panel->title.getText(), "Vorl");
    EXPECT_EQ (panel->version.getText(), "Version 0.1.2");
    EXPECT_EQ (panel->byline.getText(), "Free, from Tamberlow.");
    EXPECT_EQ (panel->siteButton.getButtonText(), rk::ProductInfo::siteUrl().getDomain());
    EXPECT_FALSE (panel->siteButton.getButtonText().contains ("/"));
    EXPECT_EQ (panel->siteButton.getTitle(), "Open " + panel->siteButton.getButtonText());
    EXPECT_EQ (panel->closeButton.getButtonText(), "Close");
    // The panel carries its own look and feel with no art set, so product art doesn't reach its
    // controls.
    EXPECT_EQ (&panel->getLookAndFeel(), &panel->lookAndFeel);
    EXPECT_EQ (panel->lookAndFeel.art, nullptr);
    EXPECT_EQ (editor.getLogoBadge().getTitle(), "Tamberlow");

    const auto image = render (editor);
    saveLook (image, "about_panel");
    EXPECT_EQ (image.getPixelAt (300, 1), rk::palette::umber);   // the top stripe
    EXPECT_EQ (image.getPixelAt (300, 3), rk::palette::ink);
    EXPECT_EQ (image.getPixelAt (20, 400), rk::palette::ink);    // covers the panel art

    // Closing only hides the panel, which is why the pointer stays usable and the next showAbout
    // must return the same object.
    panel->closeButton.onClick();
    EXPECT_FALSE (panel->isVisible());
    editor.showAbout();
    EXPECT_EQ (editor.getAboutPanel(), panel);
    EXPECT_TRUE (panel->isVisible());

    // An open panel has to follow the editor's size, or it would leave part of the frame
    // uncovered.
    editor.setSize (800, 500);
    EXPECT_EQ (panel->getBounds(), editor.getLocalBounds());
}

//==============================================================================
TEST (LogoBadge, PressedShrinksAndHoverBrightens)
{
    TestCatalogue catalogue;
    catalogue.addPng ("logo1x_png", solid (50, 50, juce::Colour (0xff802020)));
    rk::ArtStore store (catalogue.source());
    rk::ArtSet set (&store);
    rk::EditorBase::LogoBadge badge (&set);
    badge.setSize (50, 50);

    // paintButton is called with the states as arguments, so hover and press can be drawn without
    // a mouse. The canvas starts out transparent, which makes uncovered pixels show as alpha 0.
    auto paint = [&] (bool highlighted, bool down)
    {
        auto image = canvas (50, 50);
        juce::Graphics g (image);
        badge.paintButton (g, highlighted, down);
        return image;
    };

    const auto normal = paint (false, false);
    EXPECT_EQ (normal.getPixelAt (0, 25), juce::Colour (0xff802020));

    const auto pressed = paint (false, true);   // 4 % of 50 = 2 px on each side
    EXPECT_EQ (pressed.getPixelAt (1, 25).getAlpha(), 0);
    // The shrunken logo covers x from 2 to 47, so 48 is the first empty column on the right, as 1
    // is the last on the left.
    EXPECT_EQ (pressed.getPixelAt (48, 25).getAlpha(), 0);
    EXPECT_EQ (pressed.getPixelAt (3, 25), juce::Colour (0xff802020));

    const auto hovered = paint (true, false);
    EXPECT_GT (hovered.getPixelAt (25, 25).getBrightness(), normal.getPixelAt (25, 25).getBrightness());
    // The corner pixel is about 33 px from the centre, beyond the 25 px radius of a disc that
    // fills the badge, so hovering must not change it.
    EXPECT_EQ (hovered.getPixelAt (1, 1), normal.getPixelAt (1, 1));   // outside the disc

    // An art set without a store has no logo. The highlight must then stay away too, even though
    // the badge is painted as hovered.
    rk::ArtSet none;
    rk::EditorBase::LogoBadge bare (&none);
    bare.setSize (50, 50);
    auto image = canvas (50, 50);
    juce::Graphics g (image);
    bare.paintButton (g, true, false);
    EXPECT_EQ (image.getPixelAt (25, 25).getAlpha(), 0);
}
