// Renders the editor into <build>/look/ for looking at, and checks that the pictures show what
// the state says they should.
#include "DemoClip.h"
#include "EditorTestSupport.h"

#include <iostream>

using namespace editortest;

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
            const auto name = "editor_knob" + juce::String (int (knob)) + "_";
            kittest::saveLook (image, name + juce::String (scale) + "x");

            {
                // The same knob while playing hard: a loud note on a quieter part.
                Bench playing (knob);
                playing.editor->setSize (600 * scale, 450 * scale);
                for (int i = 0; i < 120; ++i)
                    playing.feed (2.0f, -30.0f);
                for (int i = 0; i < 12; ++i)
                    playing.feed (i < 3 ? 24.0f : 14.0f, i < 3 ? -4.0f : -12.0f);
                kittest::saveLook (playing.render(), name + "active_" + juce::String (scale) + "x");
            }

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
    EXPECT_GT (differingPixels (dark, lit, { 350, 279, 116, 116 }), 300);
}

// A strain makes the calm face of knob 50 grimace up to the angriest face and come back: its eyes
// and brows (above the bites and between the tuners) show face 6 at the height of the grimace,
// and afterwards the whole picture is as it was.
TEST (VorlEditorLook, StrainSequence)
{
    const juce::Rectangle<int> eyes { 263, 0, 97, 154 };

    Bench angriest (100.0f);
    angriest.editor->getPaintCache().enabled = false;
    angriest.settle();
    const auto face6 = angriest.render();

    Bench bench (50.0f);
    bench.editor->getPaintCache().enabled = false;
    bench.feed (0.0f, -20.0f);
    const auto calm = bench.render();
    bench.feed (17.0f, -20.0f);
    ASSERT_TRUE (bench.meters().strain());

    // Without a signal after the strain no drop of sweat crosses the face.
    for (int i = 0; i < 60; ++i)
    {
        if (i % 4 == 0)
            kittest::saveLook (bench.render(), "editor_strain_" + juce::String (i).paddedLeft ('0', 2));

        if (i == 9)  // 0.17 s after the strain
        {
            const auto grimace = bench.render();
            EXPECT_EQ (differingPixels (grimace, face6, eyes), 0);
            EXPECT_GT (differingPixels (grimace, calm, eyes), 1000);
        }

        bench.feed (0.0f, -100.0f);
    }

    EXPECT_EQ (bench.face().frame(), 15);
    EXPECT_EQ (differingPixels (bench.render(), calm, calm.getBounds()), 0);
}

// Without the layers: the kit knob drawn in amber at its value (60: the value arc over the left
// and top, the bronze track left over on the right), the lamp lit and the spring below.
TEST (VorlEditorLook, FallbackLook)
{
    kittest::TestCatalogue catalogue;
    copyProductArt (catalogue, [] (const juce::String& id) { return ! id.startsWith ("rig"); });
    const juce::Colour amber (0xffffb020), bronze (0xff6e4c16);

    for (const auto scale : { 1, 2 })
    {
        Bench bench (60.0f, catalogue.source());
        bench.editor->setSize (600 * scale, 450 * scale);
        for (int i = 0; i < 10; ++i)
            bench.feed (8.0f, -12.0f);
        const auto image = bench.render();
        kittest::saveLook (image, "editor_fallback_" + juce::String (scale) + "x");

        auto count = [&image] (juce::Rectangle<int> area, juce::Colour colour)
        {
            int n = 0;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    n += kittest::near (image.getPixelAt (x, y), colour, 10) ? 1 : 0;
            return n;
        };

        const auto knob = bench.knob().getBounds();
        const auto left = knob.withWidth (knob.getWidth() / 2), right = knob.withLeft (knob.getCentreX());
        const auto pixels = scale * scale;
        EXPECT_GT (count (left, amber), 2500 * pixels) << scale;
        EXPECT_GT (count (left, amber), 3 * count (right, amber)) << scale;
        EXPECT_GT (count (right, bronze), count (left, bronze) + 2000 * pixels) << scale;

        EXPECT_GT (count (bench.editor->getFallbackStrip(), amber), 400 * pixels) << scale;

        const auto lamp = bench.glow().getBounds().getCentre();
        EXPECT_GT (image.getPixelAt (lamp.x, lamp.y).getBrightness(), 0.6f) << scale;
    }
}

// A strummed clip through the real processor at knob 85, one block per tick, the editor fed by
// the values the processor publishes.
TEST (VorlEditorLook, HardHittingPassage)
{
    constexpr double rate = 44100.0;
    constexpr int blockSize = 735;  // one 60 Hz tick
    const auto clip = vorl::demo::makeGuitarClip (rate, 8.0);

    Bench bench (85.0f);
    bench.processor.setPlayConfigDetails (2, 2, rate, blockSize);
    bench.processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int hits = 0, bursts = 0, saved = 0, maxFlakes = 0, maxDrops = 0, landed = 0;
    bool savedLanded = false;

    for (int start = 0; start + blockSize <= clip.getNumSamples(); start += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, clip, ch % clip.getNumChannels(), start, blockSize);

        bench.processor.processBlock (block, midi);
        bench.tick();

        hits += bench.meters().hit() ? 1 : 0;
        bursts += bench.meters().hit() && bench.rig().splinterProgress (0) < 0.1f ? 1 : 0;
        maxFlakes = juce::jmax (maxFlakes, vorl::Sprites::activeCount (bench.sprites().flakes));
        maxDrops = juce::jmax (maxDrops, vorl::Sprites::activeCount (bench.sprites().sweat));
        int landedNow = 0;
        for (auto& f : bench.sprites().flakes)
            landedNow += f.active && f.landed ? 1 : 0;
        landed += landedNow;

        if (landedNow >= 2 && ! savedLanded)
        {
            kittest::saveLook (bench.render(), "editor_passage_landed");
            savedLanded = true;
        }

        const auto busy = bench.rig().splinterProgress (0) < 0.5f || vorl::Sprites::activeCount (bench.sprites().flakes) > 2;
        const auto tickIndex = start / blockSize;

        if (saved < 12 && busy && tickIndex % 3 == 0)
        {
            kittest::saveLook (bench.render(), "editor_passage_" + juce::String (tickIndex).paddedLeft ('0', 3));
            ++saved;
        }
    }

    bench.editor->setSize (1200, 900);
    kittest::saveLook (bench.render(), "editor_passage_end_2x");

    std::cout << "hits " << hits << ", bursts " << bursts << ", flakes up to " << maxFlakes << ", drops up to "
              << maxDrops << ", landed flake-ticks " << landed << ", held " << bench.meters().heldReductionDb() << " dB\n";
    EXPECT_GT (hits, 5);
    EXPECT_GT (bursts, 2);
    EXPECT_GT (maxFlakes, 0);
    EXPECT_GT (maxDrops, 0);
}
