// Renders the editor into <build>/look/ for looking at; checks only that the pictures change
// where the state says they should.
#include "DemoClip.h"
#include "EditorTestSupport.h"

#include <iostream>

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
