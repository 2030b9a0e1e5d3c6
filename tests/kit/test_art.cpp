/*
 * Exercises the artwork path from resource names to pixels: a name is split into stem and density,
 * a store groups pictures and keeps JSON documents, a set looks values up with fallbacks, and
 * drawing is judged by reading pixels back. Pictures are made so that the width or colour of the
 * result tells which density, frame or glyph cell was picked. A store reads from its catalogue and
 * a set from its store, so they are declared in that order and destroyed in reverse. The last
 * cases cover the shared cache of stores, also from several threads at once.
 */
#include "KitTestSupport.h"

#include <atomic>
#include <thread>

using namespace kittest;

//==============================================================================
struct NameCase { const char* identifier; bool ok; const char* stem; int scale; const char* extension; };
// googletest finds this by the argument's type and prints the identifier in place of the struct's
// raw bytes.
inline void PrintTo (const NameCase& c, std::ostream* os) { *os << c.identifier; }

class ResourceNames : public ::testing::TestWithParam<NameCase> {};

TEST_P (ResourceNames, SplitIntoStemScaleAndKind)
{
    const auto& c = GetParam();
    const auto name = rk::parseResourceName (c.identifier);
    EXPECT_EQ (name.ok, c.ok) << c.identifier;

    // Only ok counts for a rejected name; the empty stem, 0 and empty extension in those rows are
    // fillers.
    if (c.ok)
    {
        EXPECT_EQ (name.stem, juce::String (c.stem)) << c.identifier;
        EXPECT_EQ (name.scale, c.scale) << c.identifier;
        EXPECT_EQ (name.extension, juce::String (c.extension)) << c.identifier;
    }
}

// Names are taken apart from the end: the extension after the last underscore, then a marker 1x to
// 3x, then an underscore left hanging. "tween0_12x_png" loses png and 2x and leaves "tween0_1";
// "x_3x_png" leaves "x_" and so "x". Without a marker the scale is 1. The extension comes back in
// lower case, as the last row shows, while the stem keeps its case.
INSTANTIATE_TEST_SUITE_P (Examples, ResourceNames, ::testing::Values (
    NameCase { "face01x_png", true, "face0", 1, "png" },
    NameCase { "tween0_12x_png", true, "tween0_1", 2, "png" },
    NameCase { "common_json", true, "common", 1, "json" },
    NameCase { "panel_png", true, "panel", 1, "png" },
    NameCase { "a_png", true, "a", 1, "png" },
    NameCase { "_png", false, "", 0, "" },
    NameCase { "png", false, "", 0, "" },
    NameCase { "face04x_png", true, "face04x", 1, "png" },   // 4 is not a marker
    NameCase { "face00x_png", true, "face00x", 1, "png" },   // nor is 0
    NameCase { "ab2x_png", true, "ab", 2, "png" },
    NameCase { "b3x_png", true, "b", 3, "png" },
    NameCase { "1x_png", true, "1x", 1, "png" },             // a two-character stem keeps its marker
    NameCase { "x_3x_png", true, "x", 3, "png" },
    NameCase { "_1x_png", false, "", 0, "" },                // nothing left after the marker
    NameCase { "logo2X_PNG", true, "logo2X", 1, "png" }));   // only a lower-case x marks

//==============================================================================
// A picture whose density n is (n * 10) px wide, so the width tells which one was chosen.
struct DensityCase { float renderScale; int withAll; int withoutThree; };
// Names the case by its scale in the test output.
inline void PrintTo (const DensityCase& c, std::ostream* os) { *os << "render scale " << c.renderScale; }

class DensityChoice : public ::testing::TestWithParam<DensityCase> {};

TEST_P (DensityChoice, PrefersHigherDensity)
{
    const auto& c = GetParam();

    // Each scale is tried with and without a 3x picture, to see both the preferred choice and what
    // replaces it.
    for (const auto withThree : { true, false })
    {
        TestCatalogue catalogue;
        catalogue.addPng ("pic1x_png", solid (10, 10, juce::Colours::red));
        catalogue.addPng ("pic2x_png", solid (20, 20, juce::Colours::green));

        if (withThree)
            catalogue.addPng ("pic3x_png", solid (30, 30, juce::Colours::blue));

        rk::ArtStore store (catalogue.source());
        auto* pic = store.find ("pic");
        ASSERT_NE (pic, nullptr);
        // The highest density registered, whatever scale is asked for later.
        EXPECT_EQ (pic->maxScale, withThree ? 3 : 2);
        EXPECT_EQ (pic->getImage (c.renderScale).getWidth(), 10 * (withThree ? c.withAll : c.withoutThree))
            << "render scale " << c.renderScale << (withThree ? " with 3x" : " without 3x");
    }
}

INSTANTIATE_TEST_SUITE_P (Scales, DensityChoice, ::testing::Values (
    DensityCase { -1.0f, 1, 1 }, DensityCase { 0.0f, 1, 1 }, DensityCase { 0.5f, 1, 1 },
    DensityCase { 1.0f, 1, 1 }, DensityCase { 1.0005f, 1, 1 }, DensityCase { 1.01f, 2, 2 },
    DensityCase { 1.25f, 2, 2 }, DensityCase { 2.0f, 2, 2 }, DensityCase { 2.5f, 3, 2 },
    DensityCase { 3.0f, 3, 2 }, DensityCase { 8.0f, 3, 2 }));

TEST (ArtImage, OnlyDensityAboveIsPreferredToNone)
{
    TestCatalogue catalogue;
    catalogue.addPng ("only3x_png", solid (30, 30, juce::Colours::blue));
    rk::ArtStore store (catalogue.source());
    // The 3x picture serves a scale of 1 because it is the only one; its 30 px width shows it is
    // returned undiminished.
    EXPECT_EQ (store.find ("only")->getImage (1.0f).getWidth(), 30);
}

TEST (ArtImage, UndecodableBytesGiveEmptyImageAndFailedDraws)
{
    TestCatalogue catalogue;
    // Nine characters without the terminating zero: not empty, so the store registers the picture,
    // and the failure shows only when it is decoded.
    catalogue.add ("broken1x_png", juce::MemoryBlock ("not a png", 9));
    rk::ArtStore store (catalogue.source());
    auto* broken = store.find ("broken");
    ASSERT_NE (broken, nullptr);
    EXPECT_FALSE (broken->getImage (1.0f).isValid());
    EXPECT_FALSE (broken->getImage (1.0f).isValid());  // retried, still nothing

    auto image = canvas (10, 10);
    juce::Graphics g (image);
    // Each way of drawing reports false instead of drawing, which lets a caller fall back to
    // something else.
    EXPECT_FALSE (broken->draw (g, { 0, 0, 10, 10 }, 1.0f, juce::RectanglePlacement::stretchToFit));
    EXPECT_FALSE (broken->drawFrame (g, { 0, 0, 10, 10 }, 1.0f, 0, 1));
    EXPECT_FALSE (broken->drawRotated (g, { 0, 0, 10, 10 }, 1.0f, 0.0f));
    EXPECT_EQ (broken->logicalSize(), std::make_pair (0, 0));
}

TEST (ArtImage, LogicalSizeReadsTheHighestDensityWithoutDecodingIt)
{
    TestCatalogue catalogue;
    catalogue.addPng ("pic1x_png", solid (10, 7, juce::Colours::red));
    catalogue.addPng ("pic3x_png", solid (31, 21, juce::Colours::red));
    rk::ArtStore store (catalogue.source());
    auto* pic = store.find ("pic");

    EXPECT_EQ (pic->logicalSize(), std::make_pair (10, 7));  // 31 / 3, 21 / 3
    // The return value counts the bytes freed, so 0 proves that asking for the size left no
    // decoded picture behind.
    EXPECT_EQ (store.releaseDecoded(), 0);
}

TEST (ArtImage, ReleaseDecodedCountsFourBytesPerDecodedPixel)
{
    TestCatalogue catalogue;
    catalogue.addPng ("a1x_png", solid (10, 10, juce::Colours::red));
    catalogue.addPng ("a2x_png", solid (20, 20, juce::Colours::red));
    catalogue.addPng ("b1x_png", solid (5, 3, juce::Colours::red));
    rk::ArtStore store (catalogue.source());

    // Decodes both densities of "a" and the single one of "b"; each is held separately.
    store.find ("a")->getImage (1.0f);
    store.find ("a")->getImage (2.0f);
    store.find ("b")->getImage (1.0f);

    // The 10 x 10 and 20 x 20 pictures make 500 pixels, 2000 bytes. That leaves the store only the
    // 5 x 3 picture of "b", 60 bytes, and a second call finds nothing.
    EXPECT_EQ (store.find ("a")->releaseDecoded(), (100 + 400) * 4);
    EXPECT_EQ (store.releaseDecoded(), 15 * 4);
    EXPECT_EQ (store.releaseDecoded(), 0);
    EXPECT_EQ (store.find ("a")->getImage (2.0f).getWidth(), 20);  // bytes stay registered
}

//==============================================================================
TEST (ArtStore, KeepsObjectDocumentsCommonFirstThenArt)
{
    TestCatalogue catalogue;
    catalogue.addJson ("art_json", R"({ "frames": { "lamp": 5 }, "layout": { "knob": [1, 2, 3, 4] } })");
    catalogue.addJson ("common_json", R"({ "frames": { "lamp": 3, "toggle": 2 }, "tag": "first" })");
    catalogue.addJson ("notes_json", R"({ "frames": { "lamp": 9 } })");   // neither common nor art
    catalogue.addJson ("common2x_json", R"({ "tag": "second" })");       // stem "common" too
    catalogue.addJson ("art2x_json", R"([1, 2, 3])");                    // not an object
    catalogue.addJson ("art3x_json", R"({ "broken" 1 })");               // does not parse
    catalogue.add ("common3x_json", {});                                 // empty
    rk::ArtStore store (catalogue.source());

    // Kept are art_json, common_json and common2x_json. The other four fall out by stem, by not
    // being an object, by not parsing or by being empty.
    ASSERT_EQ (store.getDocuments().size(), 3u);
    rk::ArtSet set (&store);
    // Documents are searched from the last to the first, and art comes after common whatever the
    // order of adding. Here art was added first and its 5 still beats the 3.
    EXPECT_EQ (set.frameCount ("lamp", 0), 5);         // art wins over common
    EXPECT_EQ (set.frameCount ("toggle", 0), 2);       // found in common only
    EXPECT_EQ (set.lookupPath ("tag").toString(), "second");  // the later common document wins
    // A path that leads nowhere gives a void value at whichever step it breaks off.
    EXPECT_TRUE (set.lookupPath ("frames.missing").isVoid());
    EXPECT_TRUE (set.lookupPath ("tag.deeper").isVoid());     // a string has no properties
}

TEST (ArtStore, GroupsPicturesByStemAndSkipsWhatItCannotUse)
{
    TestCatalogue catalogue;
    catalogue.addPng ("knob1x_png", solid (4, 4, juce::Colours::red));
    catalogue.addPng ("knob_1x_png", solid (6, 6, juce::Colours::blue));  // same stem and density: replaces
    catalogue.addPng ("knob2x_png", solid (8, 8, juce::Colours::red));
    // Without bytes the picture is not registered at all, unlike undecodable bytes, which are.
    catalogue.add ("empty1x_png", {});
    // Goes by the name: jpg is not taken, although the bytes are a valid PNG.
    catalogue.addPng ("picture_jpg", solid (4, 4, juce::Colours::red));
    catalogue.addPng ("_png", solid (4, 4, juce::Colours::red));
    rk::ArtStore store (catalogue.source());

    ASSERT_NE (store.find ("knob"), nullptr);
    EXPECT_EQ (store.find ("knob")->maxScale, 2);
    // The width of 6 shows that the later 1x picture took the place of the first, which was 4
    // wide.
    EXPECT_EQ (store.find ("knob")->getImage (1.0f).getWidth(), 6);
    EXPECT_EQ (store.find ("empty"), nullptr);
    EXPECT_EQ (store.find ("picture"), nullptr);
    EXPECT_EQ (store.find ("unknown"), nullptr);

    // The set fills its picture pointers from the store when built; a part the store lacks stays
    // null.
    rk::ArtSet set (&store);
    EXPECT_EQ (set.knob, store.find ("knob"));
    EXPECT_EQ (set.panel, nullptr);
}

TEST (ArtStore, EmptyOrNullSourceGivesEmptyStore)
{
    // A source without names or a lookup function is valid and gives a store that finds nothing.
    rk::ArtStore none (rk::ArtSource {});
    EXPECT_EQ (none.find ("knob"), nullptr);
    EXPECT_TRUE (none.getDocuments().empty());

    // Without a store the set still answers: null for pictures, and the caller's fallback for
    // values.
    rk::ArtSet set (nullptr);
    EXPECT_EQ (set.find ("knob"), nullptr);
    EXPECT_EQ (set.layout ("x", { 1, 2, 3, 4 }), juce::Rectangle<float> (1, 2, 3, 4));
}

//==============================================================================
class Lookups : public ::testing::Test
{
protected:
    Lookups()
    {
        // "lamp" is in both documents with different counts, so a lookup shows which one won.
        catalogue.addJson ("common_json", R"({
            "frames": { "zero": 0, "one": 1, "three": 3, "lamp": 3 },
            "knob": { "startDegrees": -150, "endDegrees": 150 },
            "glyphs": { "order": "0123" } })");
        catalogue.addJson ("art_json", R"({
            "design": { "width": 600, "height": 450 },
            "layout": { "short": [1, 2, 3], "long": [1, 2, 3, 4, 5], "notArray": 7, "point": [5.5, 6.5, 0, 0] },
            "frames": { "lamp": 4 } })");
        store = std::make_unique<rk::ArtStore> (catalogue.source());
        // The member set starts out empty and is replaced once the store exists.
        set = rk::ArtSet (store.get());
    }

    TestCatalogue catalogue;
    std::unique_ptr<rk::ArtStore> store;
    rk::ArtSet set;
};

TEST_F (Lookups, LayoutNeedsAtLeastFourElements)
{
    // No document holds these numbers, so 9s in a result can only be the fallback.
    const juce::Rectangle<float> fallback (9, 9, 9, 9);
    EXPECT_EQ (set.layout ("short", fallback), fallback);
    // Only the first four elements are used; the fifth is ignored.
    EXPECT_EQ (set.layout ("long", fallback), juce::Rectangle<float> (1, 2, 3, 4));
    EXPECT_EQ (set.layout ("notArray", fallback), fallback);
    EXPECT_EQ (set.layout ("absent", fallback), fallback);
    // A width and height of 0 are accepted, so an entry can stand for a point.
    EXPECT_EQ (set.layout ("point", fallback), juce::Rectangle<float> (5.5f, 6.5f, 0, 0));
    // Follows the same rule as layout(): an entry too short to use counts as absent.
    EXPECT_FALSE (set.hasLayout ("short"));
    EXPECT_TRUE (set.hasLayout ("long"));
}

TEST_F (Lookups, FrameCountsBelowTwoMeanOne)
{
    // A stored 0 or 1 is an answer and gives 1; the fallback of 7 is for names not found at all.
    EXPECT_EQ (set.frameCount ("zero", 7), 1);
    EXPECT_EQ (set.frameCount ("one", 7), 1);
    EXPECT_EQ (set.frameCount ("three", 7), 3);
    EXPECT_EQ (set.frameCount ("absent", 7), 7);
    EXPECT_EQ (set.frameCount ("lamp", 7), 4);  // art over common
}

TEST_F (Lookups, KnobAnglesGlyphOrderAndDesignSize)
{
    const auto angles = set.knobAngles ({ 0.0f, 1.0f });
    // Degrees in the document, radians in the result: -150 * pi / 180 is about -2.618.
    EXPECT_NEAR (angles.first, -2.618f, 1e-3f);
    EXPECT_NEAR (angles.second, 2.618f, 1e-3f);
    EXPECT_EQ (set.glyphOrder ("x"), "0123");
    EXPECT_EQ (set.designSize ({ 1, 1 }), std::make_pair (600, 450));

    // A set made without a store returns the fallbacks unchanged.
    rk::ArtSet empty;
    EXPECT_EQ (empty.knobAngles ({ 0.5f, 1.5f }), std::make_pair (0.5f, 1.5f));
    EXPECT_EQ (empty.glyphOrder ("x"), "x");
    EXPECT_EQ (empty.designSize ({ 3, 4 }), std::make_pair (3, 4));
}

TEST (ArtSetLookups, KnobEndBelowStartIsRaisedAndHalfPairsFallBack)
{
    TestCatalogue catalogue;
    catalogue.addJson ("common_json", R"({ "knob": { "startDegrees": 30, "endDegrees": 20 }, "design": { "width": 10 } })");
    rk::ArtStore store (catalogue.source());
    rk::ArtSet set (&store);

    const auto angles = set.knobAngles ({ 0.0f, 1.0f });
    EXPECT_NEAR (angles.first, 0.5236f, 1e-4f);
    // An end of 20 degrees lies below the start of 30, so it is raised to the start and both are
    // pi / 6, about 0.5236.
    EXPECT_EQ (angles.second, angles.first);
    // The pair is taken whole or not at all: a width of 10 without a height gives (1, 2), not (10,
    // 2).
    EXPECT_EQ (set.designSize ({ 1, 2 }), std::make_pair (1, 2));  // height missing
}

//==============================================================================
class Drawing : public ::testing::Test
{
protected:
    Drawing()
    {
        // Three frames of 4 x 4, so 12 px wide in all.
        catalogue.addPng ("strip1x_png", strip (3, 4, 4));
        // Red on the left and blue on the right, so a half turn can be told from none.
        juce::Image halves (juce::Image::ARGB, 20, 10, true);
        halves.clear ({ 0, 0, 10, 10 }, juce::Colours::red);
        halves.clear ({ 10, 0, 10, 10 }, juce::Colours::blue);
        catalogue.addPng ("halves1x_png", halves);
        store = std::make_unique<rk::ArtStore> (catalogue.source());
    }

    // Stretches one frame over a 12 x 12 canvas and returns its middle pixel, which carries that
    // frame's colour well away from the edges.
    juce::Colour centreAfterFrame (int frame, int frameCount)
    {
        auto image = canvas (12, 12);
        {
            // The inner block ends the Graphics before the pixel is read, so the drawing is
            // finished by then.
            juce::Graphics g (image);
            EXPECT_TRUE (store->find ("strip")->drawFrame (g, { 0, 0, 12, 12 }, 1.0f, frame, frameCount));
        }
        return image.getPixelAt (6, 6);
    }

    TestCatalogue catalogue;
    std::unique_ptr<rk::ArtStore> store;
};

TEST_F (Drawing, FrameIsClampedIntoTheStrip)
{
    // Frames outside the strip are pulled to the nearest end: -3 becomes 0 and 99 becomes 2.
    EXPECT_TRUE (near (centreAfterFrame (-3, 3), cellColour (0)));
    EXPECT_TRUE (near (centreAfterFrame (1, 3), cellColour (1)));
    EXPECT_TRUE (near (centreAfterFrame (99, 3), cellColour (2)));
    // The 12 px strip fills the 12 px canvas one to one, so x = 6 lies in the middle frame, which
    // covers 4 to 7.
    EXPECT_TRUE (near (centreAfterFrame (0, 1), cellColour (1)));  // one frame: the whole strip, its middle
}

TEST_F (Drawing, FrameFailsOnEmptyDestinationOrTooManyFrames)
{
    auto image = canvas (12, 12);
    juce::Graphics g (image);
    auto* s = store->find ("strip");
    // An empty or negative destination and a frame count of 0 are refused before anything is
    // drawn.
    EXPECT_FALSE (s->drawFrame (g, { 0, 0, 0, 12 }, 1.0f, 0, 3));
    EXPECT_FALSE (s->drawFrame (g, { 0, 0, 12, -1 }, 1.0f, 0, 3));
    EXPECT_FALSE (s->drawFrame (g, { 0, 0, 12, 12 }, 1.0f, 0, 0));
    EXPECT_FALSE (s->drawFrame (g, { 0, 0, 12, 12 }, 1.0f, 0, 13));  // 12 px / 13 frames = 0 px
    EXPECT_FALSE (s->draw (g, { 0, 0, 0, 0 }, 1.0f, juce::RectanglePlacement::stretchToFit));
}

TEST_F (Drawing, RotatedPictureTurnsAboutTheDestinationCentre)
{
    auto image = canvas (40, 40);
    {
        juce::Graphics g (image);
        ASSERT_TRUE (store->find ("halves")->drawRotated (g, { 10, 10, 20, 20 }, 1.0f,
                                                          juce::MathConstants<float>::pi));
    }
    // Scaled by width (20 / 20), turned half round: blue on the left, red on the right, 10 px tall.
    EXPECT_TRUE (near (image.getPixelAt (14, 20), juce::Colours::blue));
    EXPECT_TRUE (near (image.getPixelAt (26, 20), juce::Colours::red));
    // The picture keeps its shape and covers y from 15 to 25, so y = 12 is inside the destination
    // but above the picture.
    EXPECT_EQ (image.getPixelAt (20, 12).getAlpha(), 0);
}

//==============================================================================
class GlyphText : public ::testing::Test
{
protected:
    // A character's position here is its cell in the strip: 10 digits, 4 signs, a space and 26
    // letters make 41 cells.
    static constexpr const char* order = "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ";

    GlyphText()
    {
        catalogue.addPng ("glyphs1x_png", strip (41, 4, 8));  // cells 4 x 8
        // The raw string stops inside the JSON string, and the order and closing quote are added
        // after it. The order holds no quote or backslash, so it needs no escaping.
        catalogue.addJson ("common_json", juce::String (R"({ "glyphs": { "order": ")") + order + "\" } }");
        store = std::make_unique<rk::ArtStore> (catalogue.source());
        set = rk::ArtSet (store.get());
    }

    // Draws into a 48 x 16 area and hands back the reported width through the reference. Cells of
    // 4 x 8 are doubled to the area's height, so a character takes 8 px.
    juce::Image draw (const juce::String& text, juce::Justification j, float& width)
    {
        auto image = canvas (48, 16);
        juce::Graphics g (image);
        width = rk::drawGlyphText (g, set, text, { 0, 0, 48, 16 }, j, 1.0f, juce::Colours::white);
        return image;
    }

    // Gives the cell a character is expected to come from.
    static int index (char c) { return juce::String (order).indexOfChar (c); }

    TestCatalogue catalogue;
    std::unique_ptr<rk::ArtStore> store;
    rk::ArtSet set;
};

TEST_F (GlyphText, LowerCaseFallsBackToUpperCaseCells)
{
    float width = 0;
    const auto image = draw ("ab", juce::Justification::left, width);
    EXPECT_FLOAT_EQ (width, 16.0f);  // advance = 16 / 8 * 4 = 8 px per character
    // The strip has no lower-case cells, so "a" takes the cell of "A". The first character covers
    // x from 0 to 7, sampled near its middle.
    EXPECT_TRUE (near (image.getPixelAt (4, 8), cellColour (index ('A'))));
    EXPECT_TRUE (near (image.getPixelAt (12, 8), cellColour (index ('B'))));
    // x = 20 would be in a third character, so it must stay clear.
    EXPECT_EQ (image.getPixelAt (20, 8).getAlpha(), 0);
}

TEST_F (GlyphText, UnknownCharacterLeavesAnEmptyAdvance)
{
    float width = 0;
    const auto image = draw ("5~5", juce::Justification::centred, width);
    // All three characters count, 3 * 8 = 24, though "~" has no cell to draw.
    EXPECT_FLOAT_EQ (width, 24.0f);
    // Centred: starts at (48 - 24) / 2 = 12.
    EXPECT_TRUE (near (image.getPixelAt (16, 8), cellColour (index ('5'))));
    // The gap covers x from 20 to 27, between the two fives at 12 to 19 and 28 to 35.
    EXPECT_EQ (image.getPixelAt (24, 8).getAlpha(), 0);
    EXPECT_TRUE (near (image.getPixelAt (32, 8), cellColour (index ('5'))));
}

TEST_F (GlyphText, RightJustifiedEndsAtTheRightEdge)
{
    float width = 0;
    const auto image = draw ("1", juce::Justification::right, width);
    // One 8 px character starts at 48 - 8 = 40, so its middle is at 44 and the space before it is
    // empty.
    EXPECT_TRUE (near (image.getPixelAt (44, 8), cellColour (index ('1'))));
    EXPECT_EQ (image.getPixelAt (36, 8).getAlpha(), 0);
}

TEST (GlyphTextFallback, WithoutGlyphArtDrawsPlainTextAndUsesTheWholeArea)
{
    rk::ArtSet none;
    auto image = canvas (60, 20);
    float width = 0;
    {
        juce::Graphics g (image);
        width = rk::drawGlyphText (g, none, "88", { 0, 0, 60, 20 }, juce::Justification::centred, 1.0f, juce::Colours::white);
    }
    // Without glyph art the width returned is that of the area, not of the text.
    EXPECT_FLOAT_EQ (width, 60.0f);

    // Counts clearly visible pixels instead of testing fixed places, because the shapes depend on
    // the fonts of the machine.
    auto lit = 0;
    for (int x = 0; x < 60; ++x)
        for (int y = 0; y < 20; ++y)
            lit += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;

    EXPECT_GT (lit, 20);
}

//==============================================================================
TEST (ArtStoreCache, OneStorePerCatalogueWhileTheCacheLives)
{
    TestCatalogue a, b;
    a.addPng ("x1x_png", solid (2, 2, juce::Colours::red));
    b.addPng ("y1x_png", solid (2, 2, juce::Colours::red));
    const auto sourceA = a.source();
    const auto sourceB = b.source();

    // Watches the cache without keeping it alive.
    std::weak_ptr<rk::ArtStoreCache> weak;
    {
        auto first = rk::ArtStoreCache::shared();
        auto second = rk::ArtStoreCache::shared();
        EXPECT_EQ (first, second);
        weak = first;

        // The same catalogue gives the same store through either pointer, and another catalogue
        // gives another store.
        auto* storeA = first->storeFor (sourceA);
        EXPECT_EQ (second->storeFor (sourceA), storeA);
        EXPECT_NE (first->storeFor (sourceB), storeA);
    }
    // Only its users own the cache, so it goes when the last of them does; the next call to
    // shared() makes a new one.
    EXPECT_TRUE (weak.expired());
    EXPECT_NE (rk::ArtStoreCache::shared(), nullptr);
}

TEST (ArtStoreCache, EditorsOpenedOnSeveralThreadsAtOnceBuildOneStore)
{
    TestCatalogue catalogue;
    catalogue.addPng ("x1x_png", solid (2, 2, juce::Colours::red));
    catalogue.addJson ("common_json", R"({ "a": 1 })");
    const auto source = catalogue.source();

    constexpr int threads = 8;
    // Sized before the threads start, and each worker writes only its own element, so the vectors
    // need no lock. Keeping the pointers here also keeps the cache, and with it the stores, alive
    // after the workers end.
    std::vector<std::shared_ptr<rk::ArtStoreCache>> caches (threads);
    std::vector<rk::ArtStore*> stores (threads, nullptr);
    // Holds the workers back until all are started; otherwise the first could finish before the
    // last began and nothing would overlap.
    std::atomic<bool> go { false };
    std::vector<std::thread> workers;

    for (int i = 0; i < threads; ++i)
        workers.emplace_back ([&, i]
        {
            // Spins rather than sleeps, so the workers set off as close together as possible.
            while (! go.load()) {}
            caches[size_t (i)] = rk::ArtStoreCache::shared();
            stores[size_t (i)] = caches[size_t (i)]->storeFor (source);
        });

    go = true;
    for (auto& w : workers)
        w.join();

    // Equal pointers mean that no thread got a cache or store of its own.
    for (int i = 1; i < threads; ++i)
    {
        EXPECT_EQ (caches[size_t (i)], caches[0]);
        EXPECT_EQ (stores[size_t (i)], stores[0]);
    }
    // The shared store is complete, with its one document held once.
    EXPECT_EQ (stores[0]->getDocuments().size(), 1u);
}
