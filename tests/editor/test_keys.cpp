// The editor in a player's hands: the dial from the keyboard and the wheel, its focus ring and
// the value tag, driven through the window's peer as the platform drives it. These tests take the
// display's input focus, so they run one at a time (see CMakeLists.txt).
#include "EditorTestSupport.h"

#include <X11/Xlib.h>
#undef KeyPress  // an X event type, and the framework's key class

using namespace editortest;

namespace
{
    // Without a window manager some window hints name atoms that were never created.
    int ignoreXError (Display*, XErrorEvent*) { return 0; }

    // Gesture starts and ends of the knob parameter, as a host sees them.
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { ++(starting ? starts : ends); }
        int starts = 0, ends = 0;
    };

    using Mods = juce::ModifierKeys;
    const Mods shift (Mods::shiftModifier);

    // The product editor on the desktop, on the bench's test clock.
    class OnScreen : public ::testing::Test
    {
    protected:
        OnScreen()
        {
            XSetErrorHandler (ignoreXError);
            bench.editor->getPaintCache().enabled = false;  // every paint straight from the art, to compare
            bench.editor->addToDesktop (0);
            bench.editor->setVisible (true);
            bench.settle();
            knobParameter().addListener (&gestures);
        }

        ~OnScreen() override { knobParameter().removeListener (&gestures); }

        juce::AudioProcessorParameter& knobParameter() { return *bench.processor.parameterStore.getParameter ("vorl"); }
        float knob() { return bench.processor.parameterStore.getRawParameterValue ("vorl")->load(); }
        juce::ComponentPeer& peer() { return *bench.editor->getPeer(); }

        // True when the editor used the key; a key it leaves goes on to the host.
        bool press (int keyCode, Mods mods = {}) { return peer().handleKeyPress (juce::KeyPress (keyCode, mods, 0)); }

        void mouse (juce::Point<float> at, Mods mods = {})
        {
            juce::Desktop::setMousePosition (bench.editor->localPointToGlobal (at.roundToInt()));
            peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, 0.0f, 0.0f, ++eventTime);
        }

        void wheel (float deltaY, bool smooth, Mods mods = {})
        {
            juce::MouseWheelDetails details;
            details.deltaX = 0.0f;
            details.deltaY = deltaY;
            details.isReversed = false;
            details.isSmooth = smooth;
            details.isInertial = false;
            // The platform sets the modifiers before it passes the wheel on.
            Mods::currentModifiers = mods;
            peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, dialCentre(), ++eventTime, details);
            Mods::currentModifiers = {};
        }

        juce::Point<float> dialCentre() { return bench.dial().getBounds().getCentre().toFloat(); }

        bool focusIsOnScreen()
        {
            auto& badge = bench.editor->getLogoBadge();
            badge.grabKeyboardFocus();
            const auto focused = badge.hasKeyboardFocus (false);
            badge.giveAwayKeyboardFocus();
            return focused;
        }

        Bench bench { 35.0f };
        Gestures gestures;
        juce::int64 eventTime = juce::Time::currentTimeMillis();
    };
}

//==============================================================================
TEST_F (OnScreen, KeysTurnTheDialEachPressOneGesture)
{
    if (! focusIsOnScreen())
        GTEST_SKIP() << "the X server gave the window no focus";

    // A click does not give the dial the keys: they go on to the host.
    mouse (dialCentre());
    mouse (dialCentre(), Mods (Mods::leftButtonModifier));
    mouse (dialCentre());
    EXPECT_FALSE (bench.dial().hasKeyboardFocus (false));
    EXPECT_FALSE (press (juce::KeyPress::upKey));
    EXPECT_FLOAT_EQ (knob(), 35.0f);

    // Tab does: the dial is the first control.
    ASSERT_TRUE (press (juce::KeyPress::tabKey));
    ASSERT_TRUE (bench.dial().hasKeyboardFocus (false));

    struct Case { const char* name; int key; Mods mods; float from, to; bool used; };
    const Case cases[] {
        { "up", juce::KeyPress::upKey, {}, 35.0f, 36.0f, true },
        { "right", juce::KeyPress::rightKey, {}, 35.0f, 36.0f, true },
        { "down", juce::KeyPress::downKey, {}, 35.0f, 34.0f, true },
        { "left", juce::KeyPress::leftKey, {}, 35.0f, 34.0f, true },
        { "shift up", juce::KeyPress::upKey, shift, 61.9f, 62.0f, true },
        { "shift down", juce::KeyPress::downKey, shift, 62.0f, 61.9f, true },
        { "page up", juce::KeyPress::pageUpKey, {}, 52.0f, 62.0f, true },
        { "page down", juce::KeyPress::pageDownKey, {}, 52.0f, 42.0f, true },
        { "shift page up", juce::KeyPress::pageUpKey, shift, 52.0f, 53.0f, true },
        { "page up near the top", juce::KeyPress::pageUpKey, {}, 95.0f, 100.0f, true },
        { "home", juce::KeyPress::homeKey, {}, 62.0f, 0.0f, true },
        { "end", juce::KeyPress::endKey, {}, 62.0f, 100.0f, true },
        { "enter", juce::KeyPress::returnKey, {}, 80.0f, 35.0f, true },
        { "delete", juce::KeyPress::deleteKey, {}, 80.0f, 35.0f, true },
        { "backspace", juce::KeyPress::backspaceKey, {}, 10.0f, 35.0f, true },
        { "up at the top: taken, but no gesture", juce::KeyPress::upKey, {}, 100.0f, 100.0f, true },
        { "down at the bottom", juce::KeyPress::downKey, {}, 0.0f, 0.0f, true },
        { "space goes on to the host", juce::KeyPress::spaceKey, {}, 50.0f, 50.0f, false },
        { "a letter goes on", 'a', {}, 50.0f, 50.0f, false },
        { "ctrl up goes on", juce::KeyPress::upKey, Mods (Mods::ctrlModifier), 50.0f, 50.0f, false },
        { "alt down goes on", juce::KeyPress::downKey, Mods (Mods::altModifier), 50.0f, 50.0f, false },
        { "escape goes on", juce::KeyPress::escapeKey, {}, 50.0f, 50.0f, false },
    };

    for (const auto& c : cases)
    {
        bench.setKnob (c.from);
        gestures = {};
        EXPECT_EQ (press (c.key, c.mods), c.used) << c.name;
        EXPECT_NEAR (knob(), c.to, 1e-4f) << c.name;
        const auto moved = c.from != c.to;
        EXPECT_EQ (gestures.starts, moved ? 1 : 0) << c.name;
        EXPECT_EQ (gestures.ends, moved ? 1 : 0) << c.name;
        EXPECT_TRUE (bench.dial().hasKeyboardFocus (false)) << c.name;
    }

    // Screen readers read the number the host shows.
    bench.setKnob (61.0f);
    press (juce::KeyPress::upKey);
    auto* handler = bench.dial().getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    ASSERT_NE (handler->getValueInterface(), nullptr);
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "62");
    EXPECT_EQ (bench.knob().slider.getTextFromValue (62.0), "62");
}

TEST_F (OnScreen, TabStepsThroughTheControlsAndOutToTheHost)
{
    if (! focusIsOnScreen())
        GTEST_SKIP() << "the X server gave the window no focus";

    auto& badge = bench.editor->getLogoBadge();
    auto focused = [] { return juce::Component::getCurrentlyFocusedComponent(); };

    EXPECT_TRUE (press (juce::KeyPress::tabKey));
    EXPECT_EQ (focused(), &bench.dial());
    EXPECT_TRUE (press (juce::KeyPress::tabKey));
    EXPECT_EQ (focused(), &badge);
    EXPECT_FALSE (press (juce::KeyPress::tabKey));  // out: the host has the Tab
    EXPECT_EQ (focused(), nullptr);
    EXPECT_FALSE (press (juce::KeyPress::upKey));   // nothing of the editor takes keys now
    EXPECT_TRUE (press (juce::KeyPress::tabKey, shift));  // back in from the end
    EXPECT_EQ (focused(), &badge);
    EXPECT_TRUE (press (juce::KeyPress::tabKey, shift));
    EXPECT_EQ (focused(), &bench.dial());
    EXPECT_FALSE (press (juce::KeyPress::tabKey, shift));
    EXPECT_EQ (focused(), nullptr);
    EXPECT_FLOAT_EQ (knob(), 35.0f);
}

TEST_F (OnScreen, DialRingAfterTabNotAfterAClick)
{
    if (! focusIsOnScreen())
        GTEST_SKIP() << "the X server gave the window no focus";

    const auto dialArea = bench.dial().getBounds();
    const auto rest = bench.render();

    ASSERT_TRUE (press (juce::KeyPress::tabKey));
    const auto ringed = bench.render();
    kittest::saveLook (ringed, "editor_dial_focus_1x");
    // An accent ring round the knob on the hit ellipse: at its left, half way down.
    const auto left = juce::Point<int> (dialArea.getX() + 2, dialArea.getCentreY());
    EXPECT_TRUE (kittest::near (ringed.getPixelAt (left.x, left.y), rk::palette::accent, 40))
        << ringed.getPixelAt (left.x, left.y).toDisplayString (true);
    EXPECT_GT (differingPixels (rest, ringed, dialArea), 400);
    EXPECT_EQ (differingPixels (rest, ringed, dialArea.reduced (20)), 0);   // the knob itself untouched
    EXPECT_EQ (differingPixels (rest, ringed, bench.editor->getLocalBounds()), differingPixels (rest, ringed, dialArea));

    // A click on the knob keeps the focus but draws no ring.
    mouse (dialCentre());
    mouse (dialCentre(), Mods (Mods::leftButtonModifier));
    mouse (dialCentre());
    EXPECT_TRUE (bench.dial().hasKeyboardFocus (false));
    EXPECT_EQ (differingPixels (rest, bench.render(), dialArea), 0);

    // The next key brings it back.
    EXPECT_TRUE (press (juce::KeyPress::upKey));
    EXPECT_GT (differingPixels (rest, bench.render(), dialArea), 400);
}

TEST_F (OnScreen, WheelStepsOnePerNotchShiftATenth)
{
    const auto notch = VorlEditor::RoundDial::wheelNotch;

    struct Case { const char* name; float delta; bool smooth; Mods mods; int moves; float change; int gestures; };
    const Case cases[] {
        { "a notch up", notch, false, {}, 1, 1.0f, 1 },
        { "a notch down", -notch, false, {}, 1, -1.0f, 1 },
        { "three notches", notch, false, {}, 3, 3.0f, 3 },
        { "shift notch", notch, false, shift, 1, 0.1f, 1 },
        { "shift, five notches down", -notch, false, shift, 5, -0.5f, 5 },
        { "smooth, a quarter notch four times", notch / 4.0f, true, {}, 4, 1.0f, 4 },
        { "smooth, a twentieth: half a step each", notch / 20.0f, true, {}, 4, 0.2f, 2 },
        { "smooth with shift, a whole notch in small moves", -notch / 5.0f, true, shift, 5, -0.1f, 1 },
    };

    for (const auto& c : cases)
    {
        bench.setKnob (50.0f);
        gestures = {};

        for (int i = 0; i < c.moves; ++i)
            wheel (c.delta, c.smooth, c.mods);

        EXPECT_NEAR (knob(), 50.0f + c.change, 1e-4f) << c.name;
        EXPECT_EQ (gestures.starts, c.gestures) << c.name;
        EXPECT_EQ (gestures.ends, c.gestures) << c.name;
    }
}

TEST_F (OnScreen, TagShowsTheValueWhileTheKnobIsInUseAndShortlyAfter)
{
    const auto& tag = bench.editor->getValueTag();
    const auto rest = bench.render();
    const auto tagArea = tag.area().getSmallestIntegerContainer();   // at 1x design px are component px
    ASSERT_FALSE (tagArea.isEmpty());
    ASSERT_FALSE (tagArea.intersects (bench.dial().getBounds()));   // beside the knob, not over it

    // The host moving the knob shows no tag.
    bench.setKnob (40.0f);
    bench.settle();
    EXPECT_EQ (tag.drawnAlpha(), 0.0f);
    bench.setKnob (35.0f);
    bench.settle();

    // Dragging up: the tag appears with the value and follows it, asked for as an area of its own.
    const auto centre = dialCentre();
    const Mods down (Mods::leftButtonModifier);
    mouse (centre);
    mouse (centre, down);
    bench.repaints.clear();
    bench.tick();
    EXPECT_EQ (tag.drawnAlpha(), 1.0f);
    EXPECT_EQ (tag.drawnText(), "35");
    const auto requested = [&] { juce::RectangleList<int> l; for (auto r : bench.repaints) l.add (r); return l; };
    EXPECT_TRUE (requested().containsRectangle (tagArea));

    for (int i = 1; i <= 30; ++i)
    {
        mouse (centre.translated (0.0f, -2.0f * float (i)), down);
        bench.tick();
    }

    const auto dragged = knob();
    EXPECT_GT (dragged, 40.0f);
    EXPECT_EQ (tag.drawnText(), juce::String (dragged));
    const auto shown = bench.render();
    EXPECT_GT (differingPixels (rest, shown, tagArea), 300);
    kittest::saveLook (shown, "editor_value_tag_1x");

    // Let go: it stays a second, then fades out and leaves the picture as it was.
    mouse (centre.translated (0.0f, -60.0f));
    for (int i = 0; i < 50; ++i)
        bench.tick();
    EXPECT_EQ (tag.drawnAlpha(), 1.0f);

    bench.repaints.clear();
    for (int i = 0; i < 20 && tag.drawnAlpha() > 0.0f; ++i)
        bench.tick();
    EXPECT_LT (tag.drawnAlpha(), 1.0f);
    for (int i = 0; i < 40 && tag.drawnAlpha() > 0.0f; ++i)
        bench.tick();
    EXPECT_EQ (tag.drawnAlpha(), 0.0f);
    EXPECT_TRUE (requested().containsRectangle (tagArea));
    EXPECT_EQ (differingPixels (rest, bench.render(), tagArea), 0);   // the vice under it, as at rest

    // At twice the size, from a key press, for looking at.
    bench.setKnob (35.0f);
    bench.editor->setSize (1200, 900);
    bench.settle();
    bench.dial().keyPressed (juce::KeyPress (juce::KeyPress::upKey, shift, 0));
    bench.tick();
    EXPECT_EQ (tag.drawnText(), "35.1");
    kittest::saveLook (bench.render(), "editor_value_tag_2x");
}
