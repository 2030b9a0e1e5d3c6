/*
 * Runs the editor against a real processor and compares what it shows, says and asks to repaint
 * with fixed expectations. Most tests build a Bench, set the knob or publish block values, then
 * call the timer callback by hand on a clock that moves just as far as the test says. Each tick
 * takes in the published values, and the tests then read the meters, face, rig and lamp, or the
 * list of repaint requests. Order matters: what is published or set shows up in the drawn state
 * after the next tick, and the repaint list grows until a test clears it.
 */
#include "EditorTestSupport.h"

#include <cstring>
#include <tuple>

using namespace editortest;

namespace
{
    // Builds a mouse event by hand, with p in the component's own coordinates. The press position
    // passed along is p as well, so the event itself reports no distance from the start of a drag;
    // a handler must compare with the position it kept from its mouseDown.
    juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, int clicks)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        return { source, p, juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now, clicks, false };
    }
}

//==============================================================================
TEST (VorlEditorFrame, ProductArtGivesTheArtModeAt60Hz)
{
    // The bench stops its frame timer, which is why its interval reads 0; the rate is checked on a
    // second editor that is left running. 1000 / 60 is 16.67 and a timer takes whole milliseconds,
    // hence 16.
    Bench bench;
    ASSERT_TRUE (bench.editor->hasFullArt());
    EXPECT_EQ (bench.editor->getFrameTimer().getTimerInterval(), 0);  // stopped by the bench

    VorlProcessor processor;
    VorlEditor editor (vorl::editorLink (processor));
    EXPECT_EQ (editor.getFrameTimer().getTimerInterval(), 16);

    // Art mode puts the dial in the editor and leaves the plain knob without a parent. The
    // fallback look is the exact reverse, so one of the two controls is on screen in either mode.
    EXPECT_TRUE (bench.dial().isVisible());
    EXPECT_EQ (bench.dial().getParentComponent(), bench.editor.get());
    EXPECT_EQ (bench.knob().getParentComponent(), nullptr);
    EXPECT_EQ (bench.dial().getTitle(), "Vorl");
    EXPECT_EQ (bench.dial().getDescription(), "Vorl");
    EXPECT_TRUE (bench.dial().getHelpText().startsWith ("One knob. Up to 60 it is a clean studio compressor"));
    EXPECT_TRUE (bench.dial().getHelpText().contains ("transformer. Double-click to reset. On the face it is the big cream knob"));
    EXPECT_TRUE (bench.dial().getHelpText().endsWith ("The face in the vice gets angrier as it goes up."));
    // The angles are 1.25 and 2.75 pi, or 225 and 495 degrees: a sweep of 270 degrees centred on
    // 360, straight up. That is the same 135 degrees to either side that getKnobAngle shows.
    EXPECT_FLOAT_EQ (bench.dial().getRotaryParameters().startAngleRadians, 3.9269907f);
    EXPECT_FLOAT_EQ (bench.dial().getRotaryParameters().endAngleRadians, 8.6393795f);
    EXPECT_TRUE (bench.dial().getProperties().contains ("rkControlParameterIndex"));
    EXPECT_EQ (int (bench.dial().getProperties()["rkControlParameterIndex"]), 0);

    // Dial and lamp sit on their layout rectangles at 1x and 2x.
    EXPECT_EQ (bench.dial().getBounds(), juce::Rectangle<int> (166, 318, 102, 101));
    EXPECT_EQ (bench.glow().getBounds(), juce::Rectangle<int> (390, 318, 38, 38));
    bench.editor->setSize (1200, 900);
    // 333 is not twice 166 and 202 is not twice 102. The bounds have to be worked out from the
    // layout's fractional rectangle at each window size; doubling the rounded 1x bounds would miss
    // by a pixel or two.
    EXPECT_EQ (bench.dial().getBounds(), juce::Rectangle<int> (333, 636, 202, 201));
    EXPECT_EQ (bench.glow().getBounds(), juce::Rectangle<int> (780, 636, 76, 76));
}

TEST (VorlEditorFrame, TheProcessorCreatesTheCharacterEditor)
{
    // hasEditor reports whether a factory is set, so the same processor answers false before
    // installEditor and true after it.
    VorlProcessor processor;
    EXPECT_FALSE (processor.hasEditor());  // the processor alone knows no editor
    EXPECT_EQ (processor.createEditorIfNeeded(), nullptr);

    vorl::installEditor (processor);
    EXPECT_TRUE (processor.hasEditor());
    // The caller owns the editor that createEditorIfNeeded returns, while the processor remembers
    // it as the active one.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (dynamic_cast<VorlEditor*> (editor.get()), nullptr);
    EXPECT_GE (editor->getWidth(), 600);
    EXPECT_GE (editor->getHeight(), 450);
    // The processor has to forget its active editor before the unique_ptr deletes it. The pointer
    // is declared after the processor, so the editor also goes first when the scope ends.
    processor.editorBeingDeleted (editor.get());
}

TEST (VorlEditorFrame, MissingLayerOrPanelGivesTheFallbackLookAt30Hz)
{
    // One missing piece is enough to give up the whole art mode, whether it is a tuner, a face or
    // the panel.
    for (const juce::String missing : { "tuner5", "face3", "panel" })
    {
        kittest::TestCatalogue catalogue;
        // The filter works on the start of the id, so every resource whose id begins with the
        // given word is left out, not just an exact match.
        copyProductArt (catalogue, [&] (const juce::String& id) { return ! id.startsWith (missing); });

        VorlProcessor processor;
        VorlEditor editor (vorl::editorLink (processor), catalogue.source(), {});
        EXPECT_FALSE (editor.hasFullArt()) << missing;
        // 1000 / 30 cut to whole milliseconds.
        EXPECT_EQ (editor.getFrameTimer().getTimerInterval(), 33) << missing;
        EXPECT_EQ (editor.getKnob().getParentComponent(), &editor) << missing;
        EXPECT_TRUE (editor.getKnob().isVisible()) << missing;
        EXPECT_EQ (editor.getDial().getParentComponent(), nullptr) << missing;
        EXPECT_FALSE (editor.getGlow().artMode) << missing;
    }
}

//==============================================================================
TEST (VorlEditorFrame, TickDriverClampsTheStep)
{
    // The cases share one bench, so each gap counts from the tick before it. A gap of 0 gets the
    // nominal 1/60 s instead of the floor, 2000 ms is cut to 0.1 s, 0.2 ms is raised to 1 ms, and
    // 25 ms passes unchanged. Tests that tick by 0.001 s sit exactly on the floor; a smaller step
    // would run the meter clock ahead of the test clock.
    Bench bench;

    struct Step { double gapMs; double expectedDt; };
    const Step steps[] { { 0.0, 1.0 / 60.0 }, { 2000.0, 0.1 }, { 0.2, 0.001 }, { 25.0, 0.025 } };

    for (const auto& step : steps)
    {
        const auto before = bench.meters().clockSeconds();
        bench.tick (step.gapMs * 0.001);
        EXPECT_NEAR (bench.meters().clockSeconds() - before, step.expectedDt, 1e-7) << step.gapMs;
    }
}

TEST (VorlEditorFrame, StillTickRequestsNothing)
{
    for (const auto knob : { 0.0f, 35.0f, 80.0f, 100.0f })
    {
        // settle returns after a single quiet tick. The 30 ticks that follow, half a second, show
        // that the editor stays quiet and was not just pausing between two repaints.
        Bench bench (knob);
        bench.settle();
        bench.repaints.clear();

        for (int i = 0; i < 30; ++i)
            bench.tick();

        EXPECT_TRUE (bench.repaints.empty()) << knob;
    }
}

TEST (VorlEditorFrame, KnobTurnRepaintsOnlyTheKnobFace)
{
    Bench bench (35.0f);
    bench.settle();
    bench.repaints.clear();

    bench.setKnob (36.0f);
    bench.tick();

    // The test clock stands still while the editor paints, so its redraws are never thinned out:
    // every area is asked for in the tick that changed it.
    ASSERT_EQ (bench.editor->getRedrawPacer().interval(), 1);

    // "knobFace" grown by 2, mapped and grown by 2 more; the face stays what it was at 36, so
    // only the knob and the handle (it turns from 1.05 to 1.08 degrees) ask for an area, and
    // nothing else does.
    const auto knobArea = juce::Rectangle<float> (191.455f, 326.182f, 73.091f, 84.0f).expanded (2.0f)
                              .getSmallestIntegerContainer().expanded (2);
    // The handle turns by 0.03 degrees for each knob step: 35 gives 1.05 and 36 gives 1.08. Its
    // area has to cover both positions, the one to erase and the one to draw, and is cut to the
    // 600 by 450 window.
    const auto& rig = bench.rig();
    const auto handleArea = rig.handleBounds (1.05f).getUnion (rig.handleBounds (1.08f)).expanded (1.0f)
                                .getSmallestIntegerContainer().expanded (2).getIntersection ({ 0, 0, 600, 450 });
    // The vectors must match in order as well, knob first and then handle. The knob's area comes
    // to x 187 to 269 and y 322 to 415: 189.455 rounds down to 189 and 266.546 up to 267 before
    // the last 2 pixels are added on each side.
    EXPECT_EQ (bench.repaints, (std::vector<juce::Rectangle<int>> { knobArea, handleArea }));
    // The value 36 is 0.36 of the range, so the angle is -0.28 times 135, or -37.8 degrees.
    EXPECT_NEAR (bench.editor->getKnobAngle(), (0.36f * 2.0f - 1.0f) * 135.0f, 1e-3f);
}

namespace
{
    // Pixels of two pictures of one size that differ at all.
    std::vector<juce::Point<int>> changedPixels (const juce::Image& before, const juce::Image& after)
    {
        // Compares the raw bytes of each pixel, so that a difference of one step in one channel
        // counts. Both pictures need the same size and pixel format, which two calls of
        // Bench::render at one window size and scale give.
        std::vector<juce::Point<int>> changed;
        const juce::Image::BitmapData a (before, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (after, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < before.getHeight(); ++y)
            for (int x = 0; x < before.getWidth(); ++x)
                if (std::memcmp (a.getPixelPointer (x, y), b.getPixelPointer (x, y), size_t (a.pixelStride)) != 0)
                    changed.emplace_back (x, y);

        return changed;
    }
}

// Whatever a tick changes on screen lies inside the areas it asked to repaint: a layer that moves
// without asking would freeze on screen while the state moves on. The run turns the knob through
// every face and the bites with the level steady, then plays hits (shake, flakes, splinters), then
// stops while the player turns the knob down from the keys (the value tag shows, follows the
// value and fades out), so that every layer changes and comes back to rest.
TEST (VorlEditorFrame, EveryChangedPixelLiesInARequestedArea)
{
    Bench bench (35.0f);
    bench.editor->getPaintCache().enabled = false;  // every paint straight from the art
    // render paints the whole editor, not just the requested areas. A layer that moved without
    // asking therefore does appear in the new picture, and shows up as a difference outside the
    // requests.
    auto before = bench.render();

    // Counts the ticks in which each layer changed. Without these counts the test would also pass
    // if nothing moved at all.
    struct Seen { int face = 0, handle = 0, bites = 0, splinters = 0, lamp = 0, tuners = 0, particles = 0, rig = 0, tag = 0; } seen;
    int violations = 0;

    for (int i = 0; i < 260; ++i)
    {
        const auto& rig = bench.rig();
        const auto& lamp = bench.lamp();
        const auto& tag = bench.editor->getValueTag();
        // Taken before the tick, so that the counts below compare the drawn state on either side
        // of it. The std::get indices further down follow the order of this tuple.
        const auto was = std::make_tuple (bench.face().frame(), rig.handleAngle(), rig.drawnBites(),
                                          rig.drawnSplinterProgress (0), lamp.drawnLevel(), rig.drawnTunerAngle (0));
        const auto tagWas = std::make_pair (tag.drawnAlpha(), tag.drawnText());

        bench.repaints.clear();

        if (i < 80)
        {
            // 0.75 per tick takes the knob from 35 to 94.25 at tick 79, while the input stays at
            // -20 dBFS and the reduction swings between about 5 and 11 dB.
            bench.setKnob (35.0f + 0.75f * float (i));
            bench.feed (8.0f + 3.0f * std::sin (float (i) * 0.7f), -20.0f);
        }
        else if (i < 150)
        {
            // A peak comes every eighth tick, 0.133 s apart, just past the 0.12 s in which a
            // second hit is held back. At -3 dBFS it stands 23 dB above the ticks between.
            bench.feed (i % 8 == 0 ? 22.0f : 6.0f + float (i % 5), i % 8 == 0 ? -3.0f : -26.0f);
        }
        else
        {
            // Thirty key presses come first, one per tick. After that the parameter is set
            // directly, from 72.5 at tick 180 down to 50 at tick 210, and stays there for the last
            // 49 ticks so that the layers can come to rest.
            if (i < 180)
                bench.dial().keyPressed (juce::KeyPress (juce::KeyPress::downKey));
            else
                bench.setKnob (juce::jmax (50.0f, 95.0f - 0.75f * float (i - 150)));

            bench.feed (0.0f, -100.0f);
        }

        seen.face += bench.face().frame() != std::get<0> (was) ? 1 : 0;
        seen.handle += rig.handleAngle() != std::get<1> (was) ? 1 : 0;
        seen.bites += rig.drawnBites() != std::get<2> (was) ? 1 : 0;
        seen.splinters += rig.drawnSplinterProgress (0) != std::get<3> (was) ? 1 : 0;
        seen.lamp += lamp.drawnLevel() != std::get<4> (was) ? 1 : 0;
        seen.tuners += rig.drawnTunerAngle (0) != std::get<5> (was) ? 1 : 0;
        // Unlike the counts above, this one adds up the ticks in which at least one flake or drop
        // of sweat is alive, whether or not it moved.
        seen.particles += vorl::Sprites::activeCount (bench.sprites().flakes) + vorl::Sprites::activeCount (bench.sprites().sweat) > 0 ? 1 : 0;
        seen.rig += rig.moved() ? 1 : 0;
        seen.tag += std::make_pair (tag.drawnAlpha(), tag.drawnText()) != tagWas ? 1 : 0;

        // Paints take no time on the test clock: the redraws are not thinned out, and what a
        // tick asked for is passed on in that tick.
        const auto after = bench.render();
        ASSERT_EQ (bench.editor->getRedrawPacer().interval(), 1) << "tick " << i;
        // The areas asked for in this tick, taken together: a changed pixel may lie in any one of
        // them.
        juce::RectangleList<int> requested;

        for (auto r : bench.repaints)
            requested.add (r);

        for (auto p : changedPixels (before, after))
        {
            // The counter goes up only for a pixel outside the areas, because the first condition
            // stops the evaluation otherwise. All of them are counted, but just the first five are
            // reported, so that one silent layer does not flood the log with a message per pixel.
            if (! requested.containsPoint (p) && ++violations <= 5)
                ADD_FAILURE() << "tick " << i << ": " << p.toString() << " changed outside the requested areas";
        }

        before = after;
    }

    EXPECT_EQ (violations, 0);

    // Every kind of layer changed during the run, and all of it came back to rest.
    for (const auto count : { seen.face, seen.handle, seen.bites, seen.splinters, seen.lamp, seen.tuners, seen.particles, seen.rig, seen.tag })
        EXPECT_GT (count, 2);

    EXPECT_EQ (bench.editor->getValueTag().drawnAlpha(), 0.0f);

    // Once everything is still, a tick asks for nothing and changes nothing.
    bench.settle();
    before = bench.render();
    bench.repaints.clear();
    bench.tick();
    EXPECT_TRUE (bench.repaints.empty());
    EXPECT_TRUE (changedPixels (before, bench.render()).empty());
}

TEST (VorlEditorFrame, DialTakesTheMouseOnlyInsideItsEllipse)
{
    Bench bench;
    // getComponentAt passes over components that are not visible, and an editor starts out hidden;
    // without this line it would find nothing at either point.
    bench.editor->setVisible (true);
    auto& dial = bench.dial();
    const auto w = dial.getWidth(), h = dial.getHeight();

    EXPECT_TRUE (dial.hitTest (w / 2, h / 2));
    EXPECT_TRUE (dial.hitTest (w / 2, 1));
    // At 102 by 101 the point (2, 2) lies about 0.96 of the half-size from the centre on both
    // axes. The squares add up to 1.85, and anything above 1 is outside the ellipse.
    EXPECT_FALSE (dial.hitTest (2, 2));
    EXPECT_FALSE (dial.hitTest (w - 3, h - 3));

    // A click in the hit square's corner reaches the editor, not the dial.
    const auto corner = dial.getBounds().getTopLeft() + juce::Point<int> (3, 3);
    EXPECT_NE (bench.editor->getComponentAt (corner), &dial);
    EXPECT_EQ (bench.editor->getComponentAt (dial.getBounds().getCentre()), &dial);

    // With a width of 0 there is no half-width to measure a distance by, and the answer still has
    // to be false.
    VorlEditor::RoundDial empty;
    empty.setSize (0, 40);
    EXPECT_FALSE (empty.hitTest (0, 20));
}

TEST (VorlEditorFrame, DoubleClickOnTheDialReturnsTo35)
{
    // Opens away from 35 so that the reset is a visible change.
    Bench bench (80.0f);
    auto& dial = bench.dial();
    EXPECT_NEAR (dial.getValue(), 80.0, 1e-4);

    dial.mouseDoubleClick (mouseAt (dial, dial.getLocalBounds().getCentre().toFloat(), 2));
    // The raw value is in knob units, 0 to 100, whereas setValueNotifyingHost in Bench::setKnob
    // takes 0 to 1. Reading it here shows that the reset reached the parameter and not just the
    // dial.
    EXPECT_NEAR (*bench.processor.parameterStore.getRawParameterValue ("vorl"), 35.0f, 1e-4f);
}

TEST (VorlEditorFrame, DragOnTheDialMovesTheParameter)
{
    Bench bench (35.0f);
    auto& dial = bench.dial();
    const auto centre = dial.getLocalBounds().getCentre().toFloat();

    // The press has to come first: the events from mouseAt carry no drag distance, so the dial
    // measures from where it was pressed. 60 pixels up is a negative y and raises the value.
    dial.mouseDown (mouseAt (dial, centre, 1));
    dial.mouseDrag (mouseAt (dial, centre.translated (0.0f, -60.0f), 1));
    dial.mouseUp (mouseAt (dial, centre.translated (0.0f, -60.0f), 1));

    const auto value = bench.processor.parameterStore.getRawParameterValue ("vorl")->load();
    // The bound just asks for a clear rise from 35 and leaves the drag sensitivity free; the next
    // check ties dial and parameter together.
    EXPECT_GT (value, 40.0f);
    EXPECT_NEAR (value, float (dial.getValue()), 1e-4f);
}

//==============================================================================
// Density choice: the layer's own transform and the window scale pick the variant.
TEST (VorlEditorFrame, RenderScaleChoosesTheDensity)
{
    // The window scale is the width divided by 600. 1.5 takes the 2x picture and 2.5 the 3x one,
    // so the choice goes up to the next density, or to the densest the layer has.
    struct Case { int width; float knob; const char* layer; int decodedScale; };
    const Case cases[] {
        { 900, 35.0f, "rig", 2 },        // 1.5x window
        { 600, 35.0f, "rig", 1 },
        { 1500, 35.0f, "tween2_1", 2 },  // 2.5x: a tween has no 3x picture
        { 1500, 35.0f, "rig", 3 },
    };

    for (const auto& c : cases)
    {
        Bench bench (c.knob);
        bench.editor->setSize (c.width, c.width * 3 / 4);
        auto* image = bench.editor->getArtSet().find (c.layer);
        ASSERT_NE (image, nullptr);
        // Drops whatever was decoded before, so that the bytes released at the end come from the
        // one paint below.
        image->releaseDecoded();

        juce::Image canvas (juce::Image::ARGB, bench.editor->getWidth(), bench.editor->getHeight(), true);
        juce::Graphics g (canvas);

        if (juce::String (c.layer).startsWith ("tween"))
        {
            // Show the first in-between frame of face 2, on the glide to face 3.
            bench.setKnob (50.0f);
            // With four tweens, face 2 rests on frame 10 and frame 11 is its first in-between
            // picture. The loop ends only on that frame, so the step has to be small enough not to
            // jump over it: 1 ms against a glide of 220 ms.
            while (bench.face().frame() != 11)
                bench.tick (0.001);
        }

        bench.editor->paint (g);
        const auto [w, h] = image->logicalSize();
        // Four bytes per pixel at the chosen density: a layer of 100 by 50 at 2x would be 200 *
        // 100 * 4 = 80000. A second density decoded in the same paint would add to the sum and
        // fail the check. The cast makes the product 64 bits wide.
        const auto expected = juce::int64 (w * c.decodedScale) * (h * c.decodedScale) * 4;
        EXPECT_EQ (image->releaseDecoded(), expected) << c.layer << " at " << c.width;
    }
}

//==============================================================================
// Meter intake.
TEST (VorlEditorMeters, IdleAfterElevenUnchangedTicks)
{
    // One block is published and the counter then stands still. The last values are kept for ten
    // ticks, 0.167 s, and dropped on the eleventh. This bridges hosts with long blocks: 4096
    // samples at 44.1 kHz last 93 ms, between five and six ticks.
    Bench bench;
    bench.feed (6.0f, -20.0f);
    EXPECT_TRUE (bench.meters().signalPresent());

    for (int i = 1; i <= 10; ++i)
    {
        bench.tick();
        EXPECT_TRUE (bench.meters().signalPresent()) << i;
        EXPECT_FLOAT_EQ (bench.meters().reductionNow(), 6.0f) << i;
    }

    bench.tick();
    EXPECT_FALSE (bench.meters().signalPresent());
    EXPECT_FLOAT_EQ (bench.meters().reductionNow(), 0.0f);
    EXPECT_FLOAT_EQ (bench.meters().inputLevelDb(), -100.0f);

    // The hold then releases with 0.06 s.
    const auto held = bench.meters().heldReductionDb();
    bench.tick();
    // One tick of 1/60 s at 0.06 s leaves about 0.757 of the hold.
    EXPECT_NEAR (bench.meters().heldReductionDb(), held * std::exp (-1.0f / 60.0f / 0.06f), 1e-4f);
}

TEST (VorlEditorMeters, PresenceStartsAboveMinus60)
{
    // The peaks are linear: 0.001 is exactly -60 dBFS and does not count yet, 0.00101 is just
    // above it and does. They are stored directly because publish takes decibels.
    struct Case { float peak; bool present; };
    const Case cases[] { { 0.0f, false }, { 0.001f, false }, { 0.00101f, true }, { 1.0f, true } };

    for (const auto& c : cases)
    {
        Bench bench;
        bench.processor.blockCounter.fetch_add (1);
        bench.processor.peakReductionDb.store (12.0f);
        bench.processor.peakInputLevel.store (c.peak);
        bench.tick();
        EXPECT_EQ (bench.meters().signalPresent(), c.present) << c.peak;
        // Without a signal the published 12 dB is reported as 0, yet both peaks are still taken,
        // so that an old maximum cannot turn up in a later block.
        EXPECT_FLOAT_EQ (bench.meters().reductionNow(), c.present ? 12.0f : 0.0f) << c.peak;
        // Both peaks were taken.
        EXPECT_EQ (bench.processor.peakInputLevel.load(), 0.0f);
        EXPECT_EQ (bench.processor.peakReductionDb.load(), 0.0f);
    }
}

TEST (VorlEditorMeters, UnmovedCounterLeavesThePeaksAlone)
{
    Bench bench;
    bench.tick();
    // Peaks stored without a new block count stay where they are until the counter moves; taking
    // them early would lose them for the tick that should show them.
    bench.processor.peakReductionDb.store (5.0f);
    bench.processor.peakInputLevel.store (0.5f);
    bench.tick();
    EXPECT_EQ (bench.processor.peakReductionDb.load(), 5.0f);
    EXPECT_EQ (bench.processor.peakInputLevel.load(), 0.5f);
    EXPECT_FALSE (bench.meters().signalPresent());
}

TEST (VorlEditorMeters, FirstTickWithSignalRaisesNoEvent)
{
    Bench bench;
    // By size alone both values would qualify, -3 dBFS for a hit and 30 dB for a strain. But there
    // is no earlier level to jump from, which is why the event tests feed a calmer block first.
    bench.feed (30.0f, -3.0f);
    EXPECT_TRUE (bench.meters().signalPresent());
    EXPECT_FALSE (bench.meters().hit());
    EXPECT_FALSE (bench.meters().strain());
}

TEST (VorlEditorMeters, HitsFollowTheLevelWithTheirRefractoryTime)
{
    Bench bench;

    for (int i = 0; i < 200; ++i)
        bench.feed (0.0f, -20.0f);

    ASSERT_FLOAT_EQ (bench.meters().levelFollowDb(), -20.0f);

    // Level jumps to -10: a hit, then none for 0.12 s, then another while still 6 dB above.
    std::vector<int> hitTicks;
    // Seven ticks are 0.117 s, still inside the refractory time, so tick 8 is the first that can
    // hit again. For that hit the follower must still be at -16 or lower by then.
    for (int i = 0; i < 12; ++i)
    {
        bench.feed (0.0f, -10.0f);
        if (bench.meters().hit())
            hitTicks.push_back (i);
    }

    EXPECT_EQ (hitTicks, (std::vector<int> { 0, 8 }));  // 0.1 s (6 ticks) is too soon, 0.133 s is not

    // Quieter than -18 dBFS is never a hit, however far above the follower.
    Bench quiet;
    for (int i = 0; i < 200; ++i)
        quiet.feed (0.0f, -50.0f);
    // A jump of 31 dB, but to a level just under the -18 dBFS limit.
    quiet.feed (0.0f, -19.0f);
    EXPECT_FALSE (quiet.meters().hit());
}

TEST (VorlEditorMeters, StrainNeedsNineDbAndFourAboveTheFollower)
{
    // Both limits are exclusive or nearly met: 12 over 7 is 5 dB and strains, 12 over 8.5 is 3.5
    // dB and does not, exactly 9 does not, 9.5 does.
    struct Case { float follower; float reduction; bool strain; };
    const Case cases[] { { 7.0f, 12.0f, true }, { 8.5f, 12.0f, false }, { 0.0f, 9.0f, false }, { 0.0f, 9.5f, true } };

    for (const auto& c : cases)
    {
        Bench bench;

        // A steady reduction below 9 dB brings the follower onto it without a strain.
        for (int i = 0; i < 300; ++i)
            bench.feed (c.follower, -20.0f);

        // Compared without a tolerance: within 300 ticks, 5 s, the follower has to land on the
        // steady value and not just come near it.
        ASSERT_EQ (bench.meters().reductionFollowDb(), c.follower);
        bench.feed (c.reduction, -20.0f);
        EXPECT_EQ (bench.meters().strain(), c.strain) << c.follower << " " << c.reduction;
    }

    // A second jump within 0.45 s is not a strain; after it, it is (the follower is still more
    // than 4 dB below 12 then).
    Bench bench;
    // Gives the follower a level to start from, so that the jump to 12 dB is not the first signal
    // seen.
    bench.feed (0.0f, -20.0f);
    bench.feed (12.0f, -20.0f);
    ASSERT_TRUE (bench.meters().strain());
    std::vector<double> strainTimes;
    const auto start = bench.meters().clockSeconds();

    for (int i = 0; i < 40; ++i)
    {
        bench.feed (12.0f, -20.0f);
        if (bench.meters().strain())
            strainTimes.push_back (bench.meters().clockSeconds() - start);
    }

    ASSERT_FALSE (strainTimes.empty());
    EXPECT_GT (strainTimes.front(), 0.45);
    // 27 ticks make 0.45 s, so the next strain comes on the 28th at the latest, at 0.467 s. The
    // 1e-9 takes up the rounding of the summed steps.
    EXPECT_LT (strainTimes.front(), 0.45 + 1.0 / 60.0 + 1e-9);
}

TEST (VorlEditorMeters, HoldReleasesFasterWithoutSignal)
{
    // Present: 0.2 s.
    {
        Bench bench;
        bench.feed (10.0f, -20.0f);
        bench.feed (0.0f, -20.0f);
        // The input is still at -20 dBFS, so the slow release applies although the reduction is
        // already 0: 10 dB falls to about 9.2.
        EXPECT_NEAR (bench.meters().heldReductionDb(), 10.0f * std::exp (-1.0f / 60.0f / 0.2f), 1e-4f);
    }

    // Absent: 0.06 s, below 0.05 dB after about 0.32 s, then exactly 0.
    Bench bench;
    bench.feed (10.0f, -20.0f);

    // publish turns -100 into a peak of 0, so the counter moves but no signal is present. After 19
    // ticks 10 * exp(-5.28) leaves 0.051 dB; the 20th would leave 0.039, which is below 0.05 and
    // becomes 0.
    for (int i = 1; i <= 19; ++i)
        bench.feed (0.0f, -100.0f);

    EXPECT_GT (bench.meters().heldReductionDb(), 0.05f);  // 0.317 s
    bench.feed (0.0f, -100.0f);
    EXPECT_EQ (bench.meters().heldReductionDb(), 0.0f);   // 0.333 s
}

//==============================================================================
// Face.
TEST (VorlEditorFace, IndexWithHysteresis)
{
    // The edge between faces 1 and 2 is 26, with 0.75 to either side: 26.75 goes up, 25.25 goes
    // down, and anything between keeps the current face. 93.9 is past the edge to face 6 but not
    // clear of it by 0.75, so the face stays at 2 and does not stop at one in between.
    struct Case { float value; int current; int expected; };
    const Case cases[] {
        { 35.0f, 2, 2 }, { 25.5f, 2, 2 }, { 25.2f, 2, 1 }, { 45.5f, 2, 2 }, { 45.8f, 2, 3 }, { 100.0f, 2, 6 },
        { 0.0f, 2, 0 }, { 26.74f, 1, 1 }, { 26.75f, 1, 2 }, { 25.26f, 2, 2 }, { 25.25f, 2, 1 },
        { 93.9f, 2, 2 },   // a jump up is measured from the highest threshold crossed
        { 94.25f, 2, 6 }, { 8.5f, 0, 0 }, { 9.25f, 0, 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (vorl::Face::indexFor (c.value, c.current), c.expected) << c.value << " from " << c.current;
}

TEST (VorlEditorFace, OpeningShowsTheFaceOfTheKnob)
{
    // An editor opens as if face 2 had been showing: 25.5 is below the edge at 26 but within its
    // margin, so it still gives face 2. No tick runs here, so the face is there at once, without a
    // glide.
    struct Case { float knob; const char* layer; };
    const Case cases[] { { 35.0f, "face2" }, { 25.5f, "face2" }, { 25.2f, "face1" }, { 45.5f, "face2" },
                         { 45.8f, "face3" }, { 100.0f, "face6" }, { 0.0f, "face0" } };

    for (const auto& c : cases)
    {
        Bench bench (c.knob);
        EXPECT_EQ (bench.faceLayerName (bench.face().frame()), c.layer) << c.knob;
        EXPECT_EQ (bench.face().tweens(), 4);
    }
}

TEST (VorlEditorFace, SlowTurnsCrossAThresholdWithHysteresis)
{
    Bench bench (20.0f);
    ASSERT_EQ (bench.face().index(), 1);

    // The parameter moves in steps of 0.1: face 2 comes at 26.8 going up, face 1 at 25.2 going down.
    float changedAt = -1.0f;
    for (int i = 0; i <= 100 && changedAt < 0.0f; ++i)
    {
        const auto v = 25.0f + float (i) * 0.1f;
        bench.setKnob (v);
        bench.tick();
        if (bench.face().index() == 2)
            changedAt = v;
    }
    // The first step of 0.1 at or above 26.75; on the way down, 25.2 is the first at or below
    // 25.25.
    EXPECT_NEAR (changedAt, 26.8f, 1e-4f);

    changedAt = -1.0f;
    for (int i = 0; i <= 100 && changedAt < 0.0f; ++i)
    {
        const auto v = 27.0f - float (i) * 0.1f;
        bench.setKnob (v);
        bench.tick();
        if (bench.face().index() == 1)
            changedAt = v;
    }
    EXPECT_NEAR (changedAt, 25.2f, 1e-4f);
}

TEST (VorlEditorFace, StrainGrimacesAndGlidesBack)
{
    Bench bench (50.0f);
    ASSERT_EQ (bench.face().index(), 3);

    const double dt = 0.01;
    bench.feed (0.0f, -20.0f, dt);
    bench.feed (17.0f, -20.0f, dt);
    ASSERT_TRUE (bench.meters().strain());
    const auto strainAt = bench.meters().clockSeconds();

    // Runs to a time after the strain, with the reduction back at 0 so that no second strain
    // comes. The margin of 1e-6 keeps rounding in the summed steps from adding a tick: seven steps
    // of 0.01 may add up to slightly less than 0.07.
    auto runUntil = [&] (double t)
    {
        while (bench.meters().clockSeconds() - strainAt < t - 1e-6)
            bench.feed (0.0f, -20.0f, dt);
    };

    // The glide starts in the strain's own tick.
    runUntil (0.06);
    EXPECT_LT (bench.face().position(), 6.0f);
    EXPECT_GT (bench.face().position(), 5.0f);
    // The grimace takes 0.07 s to reach face 6, is held until 0.28 s, and returns to face 3 in
    // another 0.3 s.
    runUntil (0.07);
    EXPECT_EQ (bench.face().position(), 6.0f);
    EXPECT_EQ (bench.faceLayerName (bench.face().frame()), "face6");
    runUntil (0.27);
    EXPECT_EQ (bench.face().position(), 6.0f);
    runUntil (0.29);
    EXPECT_LT (bench.face().position(), 6.0f);
    runUntil (0.28 + 0.27);
    EXPECT_GT (bench.face().position(), 3.0f);
    runUntil (0.28 + 0.3);
    EXPECT_EQ (bench.face().position(), 3.0f);
    EXPECT_EQ (bench.faceLayerName (bench.face().frame()), "face3");
}

TEST (VorlEditorFace, StepGlidesTakeTheirDuration)
{
    // A glide over one face takes 0.22 s, and one over three faces, from 3 to 6, takes 0.3 s.
    struct Case { float from, to; double seconds; };
    const Case cases[] { { 50.0f, 70.0f, 0.22 }, { 50.0f, 100.0f, 0.3 }, { 35.0f, 20.0f, 0.22 } };

    for (const auto& c : cases)
    {
        Bench bench (c.from);
        bench.setKnob (c.to);
        // Read before the first tick, while the index is still the old face that the hysteresis
        // has to start from.
        const auto target = float (vorl::Face::indexFor (c.to, bench.face().index()));
        const auto start = bench.meters().clockSeconds();

        // The limit of 1 s turns a target that is missed into a failed check instead of an endless
        // loop.
        while (bench.face().position() != target && bench.meters().clockSeconds() - start < 1.0)
            bench.tick (0.001);

        EXPECT_NEAR (bench.meters().clockSeconds() - start, c.seconds, 0.0015) << c.from << " to " << c.to;
    }
}

TEST (VorlEditorFace, FramesMapToPictures)
{
    // With four tweens a face takes up five frames: 17 is 3 * 5 + 2, so tween3_2. Without the
    // pictures the nearer face stands in: two fifths of the way still shows face 3, three fifths
    // shows face 4.
    struct Case { int frame; const char* withTweens; const char* withoutTweens; };
    const Case cases[] {
        { 0, "face0", "face0" }, { 1, "tween0_1", "face0" }, { 2, "tween0_2", "face0" }, { 3, "tween0_3", "face1" },
        { 4, "tween0_4", "face1" }, { 5, "face1", "face1" }, { 17, "tween3_2", "face3" }, { 18, "tween3_3", "face4" },
        { 20, "face4", "face4" }, { 29, "tween5_4", "face6" }, { 30, "face6", "face6" },
    };

    Bench with;
    kittest::TestCatalogue catalogue;
    // The layout still names four tweens here and just their pictures are gone, so the frame
    // numbers stay the same and the art still counts as full.
    copyProductArt (catalogue, [] (const juce::String& id) { return ! id.startsWith ("tween"); });
    Bench without (35.0f, catalogue.source());
    ASSERT_TRUE (without.editor->hasFullArt());

    for (const auto& c : cases)
    {
        EXPECT_EQ (with.faceLayerName (c.frame), c.withTweens) << c.frame;
        EXPECT_EQ (without.faceLayerName (c.frame), c.withoutTweens) << c.frame;
    }
}

TEST (VorlEditorFace, WithoutTweenCountTheFrameIsTheFace)
{
    // The opposite case: the pictures are there but the layout gives no count, so frames are
    // numbered by face and 50 gives frame 3 instead of 15.
    kittest::TestCatalogue catalogue;
    copyProductArt (catalogue, [] (const juce::String&) { return true; },
                    [] (juce::DynamicObject& layout) { layout.removeProperty ("faceTweens"); });
    Bench bench (50.0f, catalogue.source());
    EXPECT_EQ (bench.face().tweens(), 0);
    EXPECT_EQ (bench.face().frame(), 3);

    bench.setKnob (70.0f);
    // Half a second, well past the 0.22 s glide.
    for (int i = 0; i < 30; ++i)
        bench.tick();
    EXPECT_EQ (bench.face().frame(), 4);
    EXPECT_EQ (bench.faceLayerName (bench.face().frame()), "face4");
}

//==============================================================================
// Lamp.
TEST (VorlEditorLamp, WordsChangeOncePerChange)
{
    VorlEditor::Glow glow;
    EXPECT_EQ (glow.getTitle(), "Gain reduction light");
    EXPECT_EQ (glow.getDescription(), "Gain reduction light: dark");
    EXPECT_EQ (glow.getHelpText(), "Glows brighter the harder Vorl is pressing the level down.");
    bool self = true, children = true;
    // Clicks pass through the lamp to whatever lies below it.
    glow.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);

    // The words come from the reduction, not from the brightness. Glowing starts at 0.5 dB and
    // blazing at 18 dB, both inclusive. An update that leaves the word as it is adds no
    // announcement, so a screen reader is not told the same thing again.
    struct Step { float reductionDb; const char* description; int announcements; };
    const Step steps[] {
        { 0.4f, "Gain reduction light: dark", 1 },     // the first update always announces
        { 0.4f, "Gain reduction light: dark", 1 },
        { 0.5f, "Gain reduction light: glowing", 2 },
        { 5.0f, "Gain reduction light: glowing", 2 },
        { 17.9f, "Gain reduction light: bright", 3 },
        { 17.9f, "Gain reduction light: bright", 3 },
        { 18.0f, "Gain reduction light: blazing", 4 },
        { 0.0f, "Gain reduction light: dark", 5 },
    };

    for (const auto& s : steps)
    {
        glow.setLevel (1.0f - std::exp (-s.reductionDb / 6.0f), s.reductionDb);
        EXPECT_EQ (glow.getDescription(), s.description) << s.reductionDb;
        EXPECT_EQ (glow.announcements, s.announcements) << s.reductionDb;
    }

    auto handler = glow.createAccessibilityHandler();
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::staticText);
}

TEST (VorlEditorLamp, BrightnessFollowsTheHold)
{
    VorlEditor::Glow glow;
    struct Case { float reductionDb; float brightness; };
    const Case cases[] { { 1.0f, 0.154f }, { 3.0f, 0.393f }, { 6.0f, 0.632f }, { 12.0f, 0.865f }, { 18.0f, 0.950f } };

    for (const auto& c : cases)
    {
        // The brightness is 1 - exp(-dB / 6), so 6 dB gives 0.632 and each further 6 dB closes 63
        // percent of what is left to 1.
        glow.setLevel (1.0f - std::exp (-c.reductionDb / 6.0f), c.reductionDb);
        EXPECT_NEAR (glow.level, c.brightness, 0.0006f) << c.reductionDb;
    }

    // A step below the threshold is ignored unless it lands on 0.
    glow.setLevel (0.952f, 18.0f);
    EXPECT_NEAR (glow.level, 0.950f, 0.0006f);
    glow.setLevel (0.003f, 0.0f);
    glow.setLevel (0.0f, 0.0f);
    EXPECT_EQ (glow.level, 0.0f);
}

TEST (VorlEditorLamp, RaysPulseAtTwoAndAHalfHertz)
{
    Bench bench;
    float low = 2.0f, high = 0.0f;
    std::vector<std::pair<double, float>> samples;

    for (int i = 0; i < 200; ++i)
    {
        // 60 dB brings the level to 1 - exp(-10), practically 1. 200 ticks of 5 ms make one
        // second, two and a half periods, so both extremes are passed.
        bench.feed (60.0f, -10.0f, 0.005);
        low = juce::jmin (low, bench.lamp().drawnPulse());
        high = juce::jmax (high, bench.lamp().drawnPulse());
        samples.emplace_back (bench.meters().clockSeconds(), bench.lamp().drawnPulse());
    }

    EXPECT_NEAR (low, 0.95f, 0.003f);
    EXPECT_NEAR (high, 1.05f, 0.003f);
    EXPECT_NEAR (bench.lamp().drawnLevel(), 1.0f, 1e-3f);

    // 0.4 s later (80 ticks of 5 ms) the pulse is where it was.
    for (size_t i = 20; i + 80 < samples.size(); i += 7)
        EXPECT_NEAR (samples[i].second, samples[i + 80].second, 0.0025f);
}

TEST (VorlEditorLamp, FadingHoldEndsWithARepaintAtZero)
{
    Bench bench;
    bench.settle();
    bench.feed (1.0f, -20.0f);
    EXPECT_GT (bench.lamp().drawnLevel(), 0.1f);

    // Rays at scale 1 (the unlit pulse) hold the glass: "lampRays" grown by 1, then by 2 px.
    const juce::Rectangle<int> lampArea (347, 276, 122, 122);
    // Counts the ticks in which the drawn level drops to 0. That tick must still ask for the
    // lamp's area, or the last dim picture would stay on screen; it may happen just once. From 1
    // dB the hold falls below 0.05 dB in about 0.18 s, well inside the 60 ticks.
    int darkTicks = 0;

    for (int i = 0; i < 60; ++i)
    {
        bench.repaints.clear();
        const auto before = bench.lamp().drawnLevel();
        bench.feed (0.0f, -100.0f);

        if (before > 0.0f && bench.lamp().drawnLevel() == 0.0f)
        {
            ++darkTicks;
            EXPECT_NE (std::find (bench.repaints.begin(), bench.repaints.end(), lampArea), bench.repaints.end());
        }
    }

    EXPECT_EQ (bench.lamp().level(), 0.0f);
    EXPECT_EQ (bench.lamp().drawnLevel(), 0.0f);
    EXPECT_EQ (bench.lamp().drawnPulse(), 1.0f);
    EXPECT_EQ (darkTicks, 1);
    EXPECT_EQ (bench.glow().getDescription(), "Gain reduction light: dark");
}

TEST (VorlEditorLamp, GlowNeverPaintsInArtMode)
{
    Bench bench;
    auto& glow = bench.glow();
    ASSERT_TRUE (glow.artMode);
    // Set directly and at full brightness, so that an empty picture can come from the art mode
    // alone and not from a dark lamp.
    glow.level = 1.0f;

    juce::Image image (juce::Image::ARGB, 38, 38, true);
    juce::Graphics g (image);
    glow.paint (g);

    for (int y = 0; y < 38; ++y)
        for (int x = 0; x < 38; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
}
