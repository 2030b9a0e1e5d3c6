// Renders the editor into <build>/look/ for looking at; checks only that the pictures change
// where the state says they should.
#include "EditorTestSupport.h"

using namespace editortest;

namespace
{
    int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return n;
    }
}

TEST (VorlEditorLook, KnobPositionsAtOneAndTwoTimes)
{
    juce::Image previous;

    for (const auto knob : { 0.0f, 35.0f, 60.0f, 80.0f, 100.0f })
    {
        for (const auto scale : { 1, 2 })
        {
            Bench bench (knob);
            bench.editor->setSize (600 * scale, 450 * scale);
            bench.settle();
            const auto image = bench.render();
            kittest::saveLook (image, "editor_knob" + juce::String (int (knob)) + "_" + juce::String (scale) + "x");

            if (scale == 1)
            {
                if (previous.isValid())  // face and knob marks change with the knob
                {
                    EXPECT_GT (differingPixels (previous, image, { 218, 0, 157, 275 }), 500) << knob;
                    EXPECT_GT (differingPixels (previous, image, { 191, 326, 74, 84 }), 50) << knob;
                }
                previous = image;
            }
        }
    }
}

TEST (VorlEditorLook, LampLightsWithActivity)
{
    Bench bench (60.0f);
    bench.settle();
    const auto dark = bench.render();

    for (int i = 0; i < 20; ++i)
        bench.feed (12.0f, -12.0f);

    const auto lit = bench.render();
    kittest::saveLook (lit, "editor_knob60_active_1x");
    EXPECT_GT (differingPixels (dark, lit, { 350, 279, 116, 116 }), 300);

    bench.editor->setSize (1200, 900);
    kittest::saveLook (bench.render(), "editor_knob60_active_2x");
}

TEST (VorlEditorLook, StrainSequence)
{
    Bench bench (50.0f);
    bench.feed (0.0f, -20.0f);
    bench.feed (17.0f, -20.0f);

    for (int i = 0; i < 40; ++i)
    {
        if (i % 4 == 0)
            kittest::saveLook (bench.render(), "editor_strain_" + juce::String (i).paddedLeft ('0', 2));
        bench.feed (0.0f, -20.0f);
    }
}

TEST (VorlEditorLook, FallbackLook)
{
    kittest::TestCatalogue catalogue;
    copyProductArt (catalogue, [] (const juce::String& id) { return ! id.startsWith ("rig"); });

    for (const auto scale : { 1, 2 })
    {
        Bench bench (60.0f, catalogue.source());
        bench.editor->setSize (600 * scale, 450 * scale);
        for (int i = 0; i < 10; ++i)
            bench.feed (8.0f, -12.0f);
        kittest::saveLook (bench.render(), "editor_fallback_" + juce::String (scale) + "x");
    }
}
