/*
 * Checks the product's resource table and what the kit builds from it. catalogue() packs the
 * names, the count and the lookup function into an rk::ArtSource; an ArtStore sorts that into
 * documents and pictures, an ArtSet answers layout and frame questions from the store, and a test
 * editor draws itself with the real art. expectedIdentifiers() spells the list out independently,
 * so adding, dropping or renaming a resource means changing it here, together with the totals 127,
 * 123 and 49.
 */
#include "AssetCatalogue.h"
#include "KitTestSupport.h"

#include <set>

namespace
{
    rk::ArtSource catalogue()
    {
        return { vorl::assets::resourceNames(), vorl::assets::resourceCount(), vorl::assets::getResource };
    }

    // Every identifier in catalogue order: the product's files by name, then the kit's.
    std::vector<std::string> expectedIdentifiers()
    {
        std::vector<std::string> ids;
        // Adds one identifier per scale, lowest first: "logo" with 3 scales gives logo1x_png,
        // logo2x_png and logo3x_png.
        auto picture = [&ids] (const std::string& stem, int scales)
        {
            for (int s = 1; s <= scales; ++s)
                ids.push_back (stem + std::to_string (s) + "x_png");
        };

        ids.push_back ("art_json");
        picture ("bites", 3);
        for (int f = 0; f < 7; ++f)
            picture ("face" + std::to_string (f), 3);
        ids.push_back ("features_json");
        for (const auto* stem : { "flakes", "handle", "knobMarks", "lampGlass", "lampRays", "panel", "rig",
                                  "splintersL", "splintersR", "sweat" })
            picture (stem, 3);
        for (int t = 0; t < 6; ++t)
            picture ("tuner" + std::to_string (t), 3);
        // The scale digit follows the stem directly, so stem "tween0_1" at scale 1 reads
        // "tween0_11x_png". These loops add 6 * 4 * 2 = 48 entries.
        for (int a = 0; a < 6; ++a)
            for (int b = 1; b <= 4; ++b)
                picture ("tween" + std::to_string (a) + "_" + std::to_string (b), 2);
        ids.push_back ("charset_json");
        ids.push_back ("common_json");
        picture ("logo", 3);
        return ids;
    }
}

TEST (Catalogue, IdentifiersInCatalogueOrder)
{
    const auto expected = expectedIdentifiers();
    // 4 documents, 25 stems at 3 scales and 24 tweens at 2 scales: 4 + 75 + 48 = 127.
    ASSERT_EQ (expected.size(), 127u);
    // Has to stop the test on a mismatch, because the loop below indexes the name table up to the
    // expected size.
    ASSERT_EQ (vorl::assets::resourceCount(), 127);

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (std::string (vorl::assets::resourceNames()[i]), expected[i]) << "entry " << i;
}

TEST (Catalogue, LookupIsAnExactMatchOnTheIdentifier)
{
    // Starts at -1 so that a size of 0 after a failed lookup proves the function wrote it.
    int size = -1;
    const auto* panel = vorl::assets::getResource ("panel2x_png", size);
    ASSERT_NE (panel, nullptr);
    ASSERT_GT (size, 0);
    const auto image = juce::ImageFileFormat::loadFrom (panel, size_t (size));
    EXPECT_EQ (image.getWidth(), 1200);
    EXPECT_EQ (image.getHeight(), 900);

    // Near misses: a file-style name, another case, a missing last letter and a trailing space
    // must not match.
    for (const auto* other : { "panel@2x.png", "Panel2x_png", "panel2x_pn", "panel2x_png ", "" })
    {
        size = -1;
        EXPECT_EQ (vorl::assets::getResource (other, size), nullptr) << '"' << other << '"';
        EXPECT_EQ (size, 0) << '"' << other << '"';
    }

    size = -1;
    EXPECT_EQ (vorl::assets::getResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (Catalogue, StoreHoldsCommonThenArtAndThePictures)
{
    rk::ArtStore store (catalogue());
    const auto& documents = store.getDocuments();
    // Of the four JSON entries two become documents, and common comes first although the table
    // lists art_json earlier.
    ASSERT_EQ (documents.size(), 2u);
    EXPECT_TRUE (documents[0].hasProperty ("glyphs"));    // "common"
    EXPECT_TRUE (documents[1].hasProperty ("design"));    // "art"

    rk::ArtSet set (&store);
    // The zero size passed in differs from 600 x 450, so the answer must come from the art.
    EXPECT_EQ (set.designSize ({ 0, 0 }), std::make_pair (600, 450));
    EXPECT_EQ (set.frameCount ("lamp", 0), 3);
    EXPECT_EQ (set.layout ("logo", {}), juce::Rectangle<float> (550, 400, 44, 44));
    EXPECT_NE (set.panel, nullptr);
    EXPECT_NE (store.find ("logo"), nullptr);
    EXPECT_EQ (set.knob, nullptr);
    EXPECT_EQ (set.lettering, nullptr);

    int pictures = 0;
    std::set<juce::String> stems;
    for (int i = 0; i < vorl::assets::resourceCount(); ++i)
    {
        const auto name = rk::parseResourceName (vorl::assets::resourceNames()[i]);
        ASSERT_TRUE (name.ok) << vorl::assets::resourceNames()[i];
        if (name.extension == "png")
        {
            ++pictures;
            stems.insert (name.stem);
            EXPECT_EQ (store.find (name.stem)->maxScale, name.stem.startsWith ("tween") ? 2 : 3) << name.stem;
        }
    }
    // 25 stems with 3 pictures plus 24 tween stems with 2 give 123 pictures under 49 stems.
    EXPECT_EQ (pictures, 123);
    EXPECT_EQ (stems.size(), 49u);
}

TEST (Catalogue, FrameWithTheProductArt)
{
    kittest::TestProcessor processor;
    kittest::TestEditor editor (processor, catalogue());

    editor.setSize (600, 450);
    EXPECT_EQ (editor.getContentArea(), juce::Rectangle<int> (0, 0, 600, 450));
    EXPECT_EQ (editor.getLogoArea(), juce::Rectangle<int> (550, 400, 44, 44));
    EXPECT_TRUE (editor.getLogoBadge().isVisible());
    kittest::saveLook (editor.createComponentSnapshot (editor.getLocalBounds()), "frame_product");

    // Twice as wide as high, while the design is 4:3, so the picture cannot fill the width without
    // distortion.
    editor.setSize (900, 450);
    kittest::saveLook (editor.createComponentSnapshot (editor.getLocalBounds()), "frame_product_letterbox");

    editor.setSize (600, 450);
    const auto twice = editor.createComponentSnapshot (editor.getLocalBounds(), true, 2.0f);
    EXPECT_EQ (twice.getWidth(), 1200);
    kittest::saveLook (twice, "frame_product_2x");

    editor.showAbout();
    kittest::saveLook (editor.createComponentSnapshot (editor.getLocalBounds()), "about_product");
}
