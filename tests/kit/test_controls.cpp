/*
 * Tests the kit's controls and look in three ways: by reading bounds, texts and properties back,
 * by calling mouse handlers with hand-made events, and by painting into images off screen and
 * comparing single pixels. Tests with art fill a catalogue, let a store and an art set be built on
 * it, and hand the set to a control or to the look; the strips have a known colour per cell, so
 * one pixel tells which frame was chosen. Bound controls share the state of a test processor with
 * the parameters "amount" and "mode". The last test puts the controls on one editor and scans the
 * whole picture.
 */
#include "KitTestSupport.h"

using namespace kittest;

namespace
{
    // The glyph order fixes the cell numbers used below: digits are 0 to 9, the four signs 10 to
    // 13, the space 14, A is 15, B is 16 and Z is 40. That makes 41 glyphs, the cell count of the
    // glyph strips. The knob's angles come back in the sweep test as 210 and 510 degrees.
    const char* commonDocument = R"({ "frames": { "toggle": 2, "button": 2, "lamp": 3, "selector": 3 },
        "glyphs": { "order": "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ" },
        "knob": { "startDegrees": -150, "endDegrees": 150 } })";

    // An art set built from a catalogue the test fills.
    struct Art
    {
        explicit Art (std::function<void (TestCatalogue&)> fill = {})
        {
            // Calling an empty std::function throws, so the default argument has to be caught
            // here.
            if (fill)
                fill (catalogue);
            // Made after the fill has run, so the pictures and documents are in the catalogue
            // before the store gets its source.
            store = std::make_unique<rk::ArtStore> (catalogue.source());
            set = rk::ArtSet (store.get());
        }

        // The order of these members matters: the set points to the store and the store is built
        // on the catalogue, so destruction in reverse order takes the user away before what it
        // uses.
        TestCatalogue catalogue;
        std::unique_ptr<rk::ArtStore> store;
        rk::ArtSet set;
    };

    // Builds a single click at (5, 5) without moving the real pointer, so a test can call a
    // component's mouse handlers directly. With empty modifiers it also serves as the event for
    // entering and leaving.
    juce::MouseEvent click (juce::Component& c, juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, now, { 5.0f, 5.0f }, now, 1, false };
    }

    const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
}

//==============================================================================
class KnobTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so parameters start at their defaults. It
    // also outlives the knobs, which are locals of the test bodies.
    TestProcessor processor;
};

TEST_F (KnobTest, PlainLookHasLabelAboveAndValueBoxBelow)
{
    rk::Knob knob (processor.state, "amount", "Vorl");
    // The height of 118 splits into 18 for the label and a square of 100 for the slider.
    knob.setBounds (0, 0, 100, 118);

    EXPECT_EQ (knob.label.getBounds(), juce::Rectangle<int> (0, 0, 100, 18));
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 18, 100, 100));
    EXPECT_EQ (knob.valueWindow.getBounds(), juce::Rectangle<int> (19, 78, 62, 24));
    EXPECT_EQ (knob.label.getText(), "Vorl");
    EXPECT_EQ (knob.slider.getTitle(), "Vorl");
    EXPECT_EQ (knob.slider.getDescription(), "Vorl");
    EXPECT_EQ (knob.valueWindow.getTitle(), "Vorl");
    EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (knob.slider.getTextBoxWidth(), 72);
    EXPECT_EQ (knob.slider.getTextBoxHeight(), 18);
    // Asks, by way of a double negative, that the value box can be typed into.
    EXPECT_FALSE (knob.slider.isTextBoxEditable() == false);
    // The slider's own text box already shows the value in the plain look, so the hover window
    // stays hidden and inactive.
    EXPECT_FALSE (knob.valueWindow.isVisible());
    EXPECT_FALSE (knob.isHoverActive());
}

TEST_F (KnobTest, BoundToItsParameter)
{
    rk::Knob knob (processor.state, "amount", "Vorl");
    // The property holds the parameter's index: 0 for "amount" here and 1 for "mode" further down.
    EXPECT_EQ (int (knob.getProperties()["rkControlParameterIndex"]), 0);
    EXPECT_DOUBLE_EQ (knob.slider.getMaximum(), 100.0);
    EXPECT_NEAR (knob.slider.getValue(), 35.0, 1e-6);
    EXPECT_TRUE (knob.slider.isDoubleClickReturnEnabled());
    EXPECT_NEAR (knob.slider.getDoubleClickReturnValue(), 35.0, 1e-6);

    // The synchronous notification runs the listeners before the call returns, so the parameter
    // can be read on the next line. It stores 0.8, which convertFrom0to1 turns back into 80.
    knob.slider.setValue (80.0, juce::sendNotificationSync);
    EXPECT_NEAR (processor.state.getParameter ("amount")->convertFrom0to1 (processor.state.getParameter ("amount")->getValue()), 80.0f, 1e-3f);

    rk::Knob mode (processor.state, "mode", "Mode");
    EXPECT_EQ (int (mode.getProperties()["rkControlParameterIndex"]), 1);
}

TEST_F (KnobTest, UnknownParameterLeavesAFreeSlider)
{
    rk::Knob knob (processor.state, "nothing", "Free");
    // Asks whether the property exists rather than reading it: a missing property converts to 0,
    // which is also the index of "amount".
    EXPECT_FALSE (knob.getProperties().contains ("rkControlParameterIndex"));
    knob.slider.setValue (5.0);
    EXPECT_DOUBLE_EQ (knob.slider.getValue(), 5.0);
}

TEST_F (KnobTest, KnobArtDropsTheValueBoxAndTakesItsSweep)
{
    // Catalogue names are the stem followed by "1x_png"; the stem "knob" is the one passed to
    // setArt below, and "panel" decides who draws the lettering.
    Art withPanel ([] (TestCatalogue& c)
    {
        c.addJson ("common_json", commonDocument);
        c.addPng ("knob1x_png", solid (20, 20, juce::Colours::red));
        c.addPng ("panel1x_png", solid (60, 45, juce::Colours::blue));
    });

    rk::Knob knob (processor.state, "amount", "Vorl");
    knob.setBounds (0, 0, 100, 118);
    knob.setArt (&withPanel.set, "knob");

    EXPECT_FALSE (knob.label.isVisible());   // the panel carries the lettering
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 0, 100, 118));
    // Both looks fit the same shares of the slider's area: 62% wide, 60% down and 24% high. Here
    // 0.6 * 118 is 70.8, so 71, and 0.24 * 118 is 28.3, so 28; in the plain look 18 + 60 gives 78,
    // and the height is 24.
    EXPECT_EQ (knob.valueWindow.getBounds(), juce::Rectangle<int> (19, 71, 62, 28));
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_TRUE (knob.isHoverActive());
    // This property carries the stem to the look when it draws the slider; the drawing tests below
    // set it by hand.
    EXPECT_EQ (knob.slider.getProperties()["rkKnobArt"].toString(), "knob");
    // The document's -150 and 150 degrees are moved up by a full turn to 210 and 510, since the
    // slider expects rotary angles that are not negative. 210 degrees is 3.6652 radians.
    EXPECT_NEAR (knob.slider.getRotaryParameters().startAngleRadians, 3.6652f, 1e-3f);   // 210 degrees
    EXPECT_NEAR (knob.slider.getRotaryParameters().endAngleRadians, 8.9012f, 1e-3f);     // 510 degrees
    EXPECT_TRUE (knob.slider.getRotaryParameters().stopAtEnd);

    // Taking the art away has to undo all of the above: label, text box, hover window and slider
    // bounds.
    knob.setArt (nullptr, "knob");   // back to the plain look
    EXPECT_TRUE (knob.label.isVisible());
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_FALSE (knob.isHoverActive());
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 18, 100, 100));
}

TEST_F (KnobTest, ArtWithoutPanelKeepsTheLabelAndOtherStemsDoNotCount)
{
    // Holds a picture for the stem "dial" and none for "knob" or a panel, so the test can tell
    // missing knob art from missing panel art.
    Art art ([] (TestCatalogue& c)
    {
        c.addPng ("dial1x_png", solid (20, 20, juce::Colours::red));
        c.addJson ("common_json", R"({ "knob": { "startDegrees": 30, "endDegrees": 20 } })");
    });

    rk::Knob knob (processor.state, "amount", "Vorl");
    knob.setBounds (0, 0, 100, 118);
    // Kept to show that a sweep whose end lies before its start leaves the slider's angles alone.
    const auto before = knob.slider.getRotaryParameters();

    knob.setArt (&art.set, "knob");   // no "knob" picture: plain look
    EXPECT_FALSE (knob.isHoverActive());
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);

    knob.setArt (&art.set, "dial");
    // Without a panel picture nothing else would name the knob, so its label stays even though the
    // art is in use.
    EXPECT_TRUE (knob.label.isVisible());
    EXPECT_TRUE (knob.isHoverActive());
    // 30 to 20 degrees: the end is raised to the start, so the range stays as it was.
    EXPECT_FLOAT_EQ (knob.slider.getRotaryParameters().startAngleRadians, before.startAngleRadians);
    EXPECT_FLOAT_EQ (knob.slider.getRotaryParameters().endAngleRadians, before.endAngleRadians);
}

TEST_F (KnobTest, HoverWindowFollowsTheValue)
{
    Art art ([] (TestCatalogue& c) { c.addPng ("knob1x_png", solid (20, 20, juce::Colours::red)); });
    rk::Knob knob (processor.state, "amount", "Vorl");
    knob.setBounds (0, 0, 100, 118);
    knob.setArt (&art.set, "knob");

    knob.mouseEnter (click (knob, {}));
    EXPECT_TRUE (knob.valueWindow.isVisible());
    // Taken from the slider's own formatting, so the test checks that the two agree and does not
    // fix the number format.
    const auto shown = knob.slider.getTextFromValue (knob.slider.getValue());
    EXPECT_EQ (knob.valueWindow.getText(), shown);
    EXPECT_EQ (knob.valueWindow.getDescription(), "Vorl: " + shown);

    // Moves the value while the window is open; the text has to follow at once, with no second
    // mouseEnter.
    knob.slider.setValue (62.5, juce::sendNotificationSync);
    EXPECT_EQ (knob.valueWindow.getText(), knob.slider.getTextFromValue (62.5));
    // Guards the check above, which would prove little if both values had the same text.
    EXPECT_NE (knob.valueWindow.getText(), shown);

    knob.mouseExit (click (knob, {}));   // the real pointer is nowhere near
    EXPECT_FALSE (knob.valueWindow.isVisible());

    // Switches the window off while art is still set, so entering the knob shows nothing. Hovering
    // is active when the option and knob art are both there; the plain look has shown it inactive
    // without art.
    knob.setShowValueOnHover (false);
    knob.mouseEnter (click (knob, {}));
    EXPECT_FALSE (knob.valueWindow.isVisible());
    knob.setShowValueOnHover (true);
    EXPECT_TRUE (knob.isHoverActive());
}

//==============================================================================
class RotaryDrawing : public ::testing::Test
{
protected:
    // Paints one rotary slider straight through the look. The slider lends its enabled state and
    // its properties; position and angles are passed in, so its own value and sweep play no part.
    juce::Image drawKnob (float pos, float start, float end, bool enabled = true, int w = 100, int h = 100)
    {
        juce::Slider slider;
        slider.setEnabled (enabled);
        // With no stem set the property is left out, and the look then falls back to the stem
        // "knob", as the frame strip test relies on.
        if (kind.isNotEmpty())
            slider.getProperties().set ("rkKnobArt", kind);
        auto image = canvas (w, h);
        juce::Graphics g (image);
        look.drawRotarySlider (g, 0, 0, w, h, pos, start, end, slider);
        return image;
    }

    rk::LookAndFeel look;
    juce::String kind;
    // The same 210 and 510 degrees in radians. Their middle is 360 degrees, so position 0.5 points
    // straight up.
    static constexpr float arcStart = 3.6652f, arcEnd = 8.9012f;
};

TEST_F (RotaryDrawing, VectorKnobTrackValueBodyAndPointer)
{
    // Angles run clockwise from the top, so the left side is 270 degrees, inside the value arc
    // from 210 to 360, and the right side is 450, which the track alone covers. The bottom is 540,
    // past the end at 510, and stays empty.
    const auto image = drawKnob (0.5f, arcStart, arcEnd);
    saveLook (image, "knob_vector");
    // Radius 44, track 6.16 thick at radius 40.92, body 32.3, pointer up from 21.7 to 36.2.
    EXPECT_TRUE (near (image.getPixelAt (9, 50), rk::palette::accent));    // left: inside the value arc
    EXPECT_TRUE (near (image.getPixelAt (90, 50), rk::palette::umber));    // right: track only
    EXPECT_EQ (image.getPixelAt (50, 91).getAlpha(), 0);                   // the gap at the bottom
    EXPECT_TRUE (near (image.getPixelAt (50, 70), rk::palette::coal));     // body
    // The pointer's 21.7 and 36.2 are heights in the image. The body's top edge is at 50 - 32.3 =
    // 17.7, so y 28 hits the pointer while 20 and 40 fall on the body above and below it.
    EXPECT_TRUE (near (image.getPixelAt (50, 28), rk::palette::paper));    // pointer, straight up
    EXPECT_TRUE (near (image.getPixelAt (50, 40), rk::palette::coal));     // below its end
    EXPECT_TRUE (near (image.getPixelAt (50, 20), rk::palette::coal));     // 4 px inside the body's edge
}

TEST_F (RotaryDrawing, AtZeroNoValueArcAndDisabledColours)
{
    // The left pixel lies in the value arc at position 0.5, so finding the track's colour there
    // shows that position 0 draws no arc.
    const auto zero = drawKnob (0.0f, arcStart, arcEnd);
    EXPECT_TRUE (near (zero.getPixelAt (9, 50), rk::palette::umber));

    // Same position and same two pixels as the enabled knob, so the colours are the one
    // difference: muted for the arc, rim for the track.
    const auto disabled = drawKnob (0.5f, arcStart, arcEnd, false);
    saveLook (disabled, "knob_vector_disabled");
    EXPECT_TRUE (near (disabled.getPixelAt (9, 50), rk::palette::muted));
    EXPECT_TRUE (near (disabled.getPixelAt (90, 50), rk::palette::rim));
}

TEST_F (RotaryDrawing, FrameStripKnobPicksTheFrameByPosition)
{
    Art art ([] (TestCatalogue& c)
    {
        c.addPng ("knob1x_png", strip (31, 4, 4));
        c.addJson ("art_json", R"({ "frames": { "knob": 31 } })");
    });
    look.art = &art.set;

    // With 31 frames the position is spread over the numbers 0 to 30: 0.5 * 30 gives frame 15, and
    // 1.0 gives the last one, 30.
    EXPECT_TRUE (near (drawKnob (0.5f, arcStart, arcEnd).getPixelAt (50, 50), cellColour (15)));
    EXPECT_TRUE (near (drawKnob (1.0f, arcStart, arcEnd).getPixelAt (50, 50), cellColour (30)));
    EXPECT_TRUE (near (drawKnob (0.0f, arcStart, arcEnd).getPixelAt (50, 50), cellColour (0)));
    EXPECT_EQ (drawKnob (0.5f, arcStart, arcEnd).getPixelAt (3, 50).getAlpha(), 0);   // the 6 px margin
}

TEST_F (RotaryDrawing, SinglePictureTurnsAndIsDimmedOverExactlyItsArea)
{
    Art art ([] (TestCatalogue& c)
    {
        // Red above and blue below, so one pixel in the upper half tells whether the picture was
        // turned.
        juce::Image halves (juce::Image::ARGB, 20, 20, true);
        halves.clear ({ 0, 0, 20, 10 }, juce::Colours::red);
        halves.clear ({ 0, 10, 20, 10 }, juce::Colours::blue);
        c.addPng ("cap1x_png", halves);
    });
    look.art = &art.set;
    kind = "cap";

    // Position 1 of a sweep from 0 to pi is half a turn, so the blue half comes to the top.
    const auto turned = drawKnob (1.0f, 0.0f, juce::MathConstants<float>::pi, true, 100, 80);
    EXPECT_TRUE (near (turned.getPixelAt (50, 20), juce::Colours::blue));   // upside down
    EXPECT_TRUE (near (turned.getPixelAt (50, 60), juce::Colours::red));

    // Inset (6, 6, 88, 68): the picture fills the centred 68 px square, x 16 to 84.
    const auto dimmed = drawKnob (0.0f, 0.0f, 1.0f, false, 100, 80);
    // Disabling lays ink at 55% over the picture, so the expected colour is worked out from the
    // red upper half; at position 0 with a start of 0 the picture is not turned.
    const auto expected = juce::Colours::red.overlaidWith (rk::palette::ink.withAlpha (0.55f));
    EXPECT_TRUE (near (dimmed.getPixelAt (50, 20), expected));
    // These two points lie inside the inset area, x 6 to 94, but outside the square, x 16 to 84.
    // They would be tinted if the dimming covered the area rather than the picture.
    EXPECT_EQ (dimmed.getPixelAt (12, 40).getAlpha(), 0);
    EXPECT_EQ (dimmed.getPixelAt (88, 40).getAlpha(), 0);
}

//==============================================================================
struct FrameCase { int frames; bool on, highlighted; int frame; };
// GoogleTest finds this by argument-dependent lookup and uses it to name the case in a failure
// message; otherwise it would print the raw bytes of the struct.
inline void PrintTo (const FrameCase& c, std::ostream* os) { *os << c.frames << " frames, on " << c.on << ", hovered " << c.highlighted; }

class ButtonFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P (ButtonFrames, HoverFrameOnlyWithThreeOrMore)
{
    const auto& c = GetParam();
    EXPECT_EQ (rk::LookAndFeel::buttonFrame (c.frames, c.on, c.highlighted), c.frame);
}

// The cases fix the order of choice: being on beats hovering, so three frames with both give 1 and
// hovering alone gives 2. With two frames hovering changes nothing, and with a single frame even
// an on button stays at 0.
INSTANTIATE_TEST_SUITE_P (Strips, ButtonFrames, ::testing::Values (
    FrameCase { 3, false, false, 0 }, FrameCase { 3, false, true, 2 }, FrameCase { 3, true, true, 1 },
    FrameCase { 3, true, false, 1 }, FrameCase { 2, false, true, 0 }, FrameCase { 2, true, false, 1 },
    FrameCase { 1, true, false, 0 }));

TEST (LookAndFeelButtons, StripBackgroundAndVectorFallback)
{
    Art art ([] (TestCatalogue& c)
    {
        c.addPng ("button1x_png", strip (3, 10, 10));
        c.addJson ("art_json", R"({ "frames": { "button": 3 } })");
    });
    rk::LookAndFeel look;
    juce::TextButton button ("b");
    button.setSize (40, 20);

    // Hover and press are arguments of the look's drawing call, while on and off are read from the
    // button, so the test sets the toggle state between the calls.
    auto paint = [&] (bool highlighted, bool down)
    {
        auto image = canvas (40, 20);
        juce::Graphics g (image);
        look.drawButtonBackground (g, button, juce::Colours::white, highlighted, down);
        return image;
    };

    EXPECT_TRUE (near (paint (false, false).getPixelAt (20, 10), rk::palette::coal));
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (near (paint (false, false).getPixelAt (20, 10), rk::palette::accent));
    // Pressing darkens the colour of the current state; the button is still on here, so the base
    // is the accent.
    EXPECT_TRUE (near (paint (false, true).getPixelAt (20, 10), rk::palette::accent.darker (0.2f)));
    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_TRUE (near (paint (true, false).getPixelAt (20, 10), rk::palette::coal.brighter (0.08f)));

    // From here on the same calls draw from the strip in place of the vector shapes.
    look.art = &art.set;
    EXPECT_TRUE (near (paint (true, false).getPixelAt (20, 10), cellColour (2)));
    // The button is off at this point, so a press alone is enough to select the "on" frame.
    EXPECT_TRUE (near (paint (false, true).getPixelAt (20, 10), cellColour (1)));
    EXPECT_TRUE (near (paint (false, false).getPixelAt (20, 10), cellColour (0)));
    EXPECT_EQ (paint (false, false).getPixelAt (0, 10).getAlpha(), 0);   // inset by 1 px
}

TEST (LookAndFeelButtons, ToggleCaptionOnlyWithoutPanel)
{
    auto fill = [] (bool panel)
    {
        // Captures the flag by value because the returned function runs after this call has ended.
        return [panel] (TestCatalogue& c)
        {
            c.addJson ("common_json", commonDocument);
            // A plain black picture behind the caption, so the centre pixel is either black or the
            // colour of a glyph cell.
            c.addPng ("toggle1x_png", solid (20, 10, juce::Colours::black));
            c.addPng ("glyphs1x_png", strip (41, 4, 8));
            if (panel)
                c.addPng ("panel1x_png", solid (6, 4, juce::Colours::blue));
        };
    };

    juce::ToggleButton toggle ("A");
    toggle.setSize (40, 20);

    for (const auto panel : { false, true })
    {
        Art art (fill (panel));
        rk::LookAndFeel look;
        look.art = &art.set;
        auto image = canvas (40, 20);
        juce::Graphics g (image);
        look.drawToggleButton (g, toggle, false, false);

        // Caption area (2, 6, 36, 8): one glyph 4 px wide, centred.
        const auto centre = image.getPixelAt (20, 10);
        if (panel)
            EXPECT_EQ (centre, juce::Colours::black) << "no caption over a panel";
        else
            EXPECT_TRUE (near (centre, cellColour (15))) << "glyph A";
    }
}

TEST (LookAndFeelMenus, MenusOpenInsideTheEditor)
{
    TestProcessor processor;
    TestCatalogue catalogue;
    TestEditor editor (processor, catalogue.source());
    editor.setSize (600, 450);
    juce::ComboBox box;
    juce::Component holder, elsewhere;
    holder.addAndMakeVisible (box);
    editor.addAndMakeVisible (holder);
    rk::LookAndFeel look;

    // The box sits in a holder inside the editor, so the search has to climb more than one parent.
    EXPECT_EQ (look.getParentComponentForMenuOptions (juce::PopupMenu::Options().withTargetComponent (&box)), &editor);
    EXPECT_EQ (look.getParentComponentForMenuOptions (juce::PopupMenu::Options().withTargetComponent (&editor)), &editor);
    // A parent named by the caller wins over the editor that was found.
    EXPECT_EQ (look.getParentComponentForMenuOptions (juce::PopupMenu::Options().withTargetComponent (&box)
                                                                                 .withParentComponent (&elsewhere)), &elsewhere);
    // A component outside an editor yields null.
    EXPECT_EQ (look.getParentComponentForMenuOptions (juce::PopupMenu::Options().withTargetComponent (&elsewhere)), nullptr);

    for (int i = 1; i <= 5; ++i)
        box.addItem ("item " + juce::String (i), i);
    box.setSelectedId (4);
    juce::Label label;
    label.setSize (100, 20);

    EXPECT_EQ (look.getOptionsForComboBoxPopupMenu (box, label).getItemThatMustBeVisible(), 0);   // fits
    // At a height of 100 the list of five no longer fits, so the selected identifier 4 is named as
    // the item to keep in view; where the list fits, 0 names none.
    editor.setSize (600, 100);
    EXPECT_EQ (look.getOptionsForComboBoxPopupMenu (box, label).getItemThatMustBeVisible(), 4);   // too tall
    editor.removeChildComponent (&holder);
}

namespace
{
// The contrast ratio of two colours over the kit's background (1 .. 21), as readability
// guidelines measure it.
double contrast (juce::Colour a, juce::Colour b)
{
    const auto luminance = [] (juce::Colour c)
    {
        // Flattens a translucent colour onto the kit's background first, since the eye sees the
        // mixture; opaque colours pass unchanged.
        c = rk::palette::ink.overlaidWith (c);
        const auto linear = [] (std::uint8_t v)
        {
            // Colour bytes are not proportional to light, so each channel is made linear before
            // the weighted sum. The weights add up to 1, so white gives 1 and black 0.
            const auto x = v / 255.0;
            return x <= 0.04045 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    };
    // Taking the larger over the smaller makes the order of the arguments irrelevant. White on
    // black gives 1.05 / 0.05 = 21, and a colour on itself gives 1.
    const auto la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}
} // namespace

// Every text the framework's controls draw in the kit's look reads against what it is drawn on.
TEST (LookAndFeelColours, FrameworkControlsTextReadsOnItsBackground)
{
    rk::LookAndFeel look;
    using W = juce::ResizableWindow;
    using S = juce::Slider;
    using T = juce::TextButton;
    using C = juce::ComboBox;
    using P = juce::PopupMenu;
    // Pairs a text colour with the colour it is drawn on. Labels and toggle buttons are set
    // against the window background.
    const struct
    {
        const char* what;
        int text, background;
    } pairs[] = {
        { "label", juce::Label::textColourId, W::backgroundColourId },
        { "slider text box", S::textBoxTextColourId, S::textBoxBackgroundColourId },
        { "toggle button", juce::ToggleButton::textColourId, W::backgroundColourId },
        { "button off", T::textColourOffId, T::buttonColourId },
        { "button on", T::textColourOnId, T::buttonOnColourId },
        { "combo box", C::textColourId, C::backgroundColourId },
        { "menu", P::textColourId, P::backgroundColourId },
        { "menu highlight", P::highlightedTextColourId, P::highlightedBackgroundColourId },
    };
    // Asks the look directly rather than a control, so the colours measured are the kit's own and
    // not an override on a component.
    for (const auto& p : pairs)
        EXPECT_GE (contrast (look.findColour (p.text), look.findColour (p.background)), 4.5) << p.what;
}

//==============================================================================
TEST (Lamp, DescriptionTracksStateAndWords)
{
    rk::Lamp lamp ("Clip");
    EXPECT_EQ (lamp.getDescription(), "Clip: off");
    // Both start as true so that the false found afterwards must have come from the lamp.
    bool clicks = true, childClicks = true;
    lamp.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_EQ (lamp.createAccessibilityHandler()->getRole(), juce::AccessibilityRole::staticText);

    // With empty words the description stays at "off" although the state is now 2, so a caller who
    // wants the state read out has to pass words.
    lamp.setState (2, {});
    EXPECT_EQ (lamp.getState(), 2);
    EXPECT_EQ (lamp.getDescription(), "Clip: off");
    lamp.setState (2, "hot");
    EXPECT_EQ (lamp.getDescription(), "Clip: hot");
    lamp.setState (2, "hot");
    EXPECT_EQ (lamp.getDescription(), "Clip: hot");
}

TEST (Lamp, VectorLightGeometry)
{
    rk::Lamp lamp ("Clip");
    // The shorter side sets the scale: 0.76 * 20 = 15.2 for the circle, centred at (40 - 15.2) / 2
    // = 12.4, and 0.14 * 20 = 2.8 for the halo, which therefore runs from x 9.6 to 30.4.
    lamp.setSize (40, 20);
    lamp.setState (1, {});
    const auto image = render (lamp);

    // d = 20: circle 15.2 across at (12.4, 2.4), halo 2.8 larger on each side.
    EXPECT_TRUE (near (image.getPixelAt (20, 10), rk::palette::amber));
    // x 10 lies between the halo's edge at 9.6 and the circle's at 12.4; x 8 and 35 below are
    // outside both.
    EXPECT_TRUE (near (image.getPixelAt (10, 10), rk::palette::amber.withAlpha (0.25f), 4));   // halo only
    EXPECT_EQ (image.getPixelAt (8, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (35, 10).getAlpha(), 0);

    lamp.setState (0, {});
    const auto off = render (lamp);
    EXPECT_TRUE (near (off.getPixelAt (20, 10), rk::palette::rim));
    EXPECT_EQ (off.getPixelAt (10, 10).getAlpha(), 0);   // no halo when off
}

TEST (Lamp, EachStateLooksItsOwn)
{
    const juce::Colour expected[] = { rk::palette::rim, rk::palette::amber, rk::palette::green, rk::palette::accent, rk::palette::accent };
    // The 7 stands for a state above those with a colour of their own: it looks like state 3,
    // hence the accent twice in the expected colours.
    const int states[] = { 0, 1, 2, 3, 7 };
    rk::Lamp lamp ("Lamp");
    lamp.setSize (48, 48);
    juce::Image row (juce::Image::ARGB, 48 * 5, 48, true);

    for (int i = 0; i < 5; ++i)
    {
        lamp.setState (states[i], juce::String (i));
        const auto image = render (lamp);
        EXPECT_TRUE (near (image.getPixelAt (24, 24), expected[i])) << "state " << states[i];
        juce::Graphics (row).drawImageAt (image, 48 * i, 0);
    }

    saveLook (row, "lamp_states");
}

TEST (Lamp, FrameStripStatesClampToTheLastFrame)
{
    Art art ([] (TestCatalogue& c)
    {
        c.addPng ("lamp1x_png", strip (3, 6, 6));
        c.addJson ("common_json", commonDocument);
    });
    rk::Lamp lamp ("Lamp");
    lamp.art = &art.set;
    lamp.setSize (12, 12);

    // States outside the strip land on the last frame whichever side they leave it on: 3 and -4
    // both show frame 2, so a negative state does not look like "off".
    for (const auto& [state, frame] : { std::pair { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 2 }, { -4, 2 } })
    {
        lamp.setState (state, juce::String (state));
        EXPECT_TRUE (near (render (lamp).getPixelAt (6, 6), cellColour (frame))) << "state " << state;
    }
}

//==============================================================================
TEST (ValueWindow, TextAreaAndDescription)
{
    rk::ValueWindow window ("Value");
    EXPECT_EQ (window.createAccessibilityHandler()->getRole(), juce::AccessibilityRole::staticText);
    // The expected numbers are shares of the window: 6% of 62 is 3.72 on the left and 88% is 54.56
    // wide; 19% of 24 is 4.56 from the top and 62% is 14.88 high.
    const auto area = window.getTextArea ({ 0, 0, 62, 24 });
    EXPECT_NEAR (area.getX(), 3.72f, 1e-4f);
    EXPECT_NEAR (area.getY(), 4.56f, 1e-4f);
    EXPECT_NEAR (area.getWidth(), 54.56f, 1e-4f);
    EXPECT_NEAR (area.getHeight(), 14.88f, 1e-4f);

    // Empty words mean that the shown text is also the spoken one; given words replace it in the
    // description and leave the display alone.
    window.setText ("35.0", {});
    EXPECT_EQ (window.getDescription(), "Value: 35.0");
    window.setText ("35.0", "thirty-five");
    EXPECT_EQ (window.getText(), "35.0");
    EXPECT_EQ (window.getDescription(), "Value: thirty-five");
}

TEST (ValueWindow, BoxOnlyWithoutPanelArt)
{
    rk::ValueWindow window ("Value");
    window.setSize (62, 24);
    window.setText ("35.0", {});
    const auto plain = render (window);
    saveLook (plain, "value_window");
    // x 2 is left of the text area, which starts at 3.72, so the digits cannot touch this pixel.
    EXPECT_TRUE (near (plain.getPixelAt (2, 12), rk::palette::ink.darker (0.4f)));
    EXPECT_TRUE (near (plain.getPixelAt (31, 0), rk::palette::rim, 40));

    Art panel ([] (TestCatalogue& c) { c.addPng ("panel1x_png", solid (6, 4, juce::Colours::blue)); });
    window.art = &panel.set;
    // With a panel in the art the same pixel stays transparent, leaving the panel's own picture to
    // show through.
    EXPECT_EQ (render (window).getPixelAt (2, 12).getAlpha(), 0);
}

//==============================================================================
TEST (Lane, SmallMovesWithoutWordsAreIgnored)
{
    rk::Lane lane ("Gain");
    EXPECT_EQ (lane.createAccessibilityHandler()->getRole(), juce::AccessibilityRole::staticText);
    lane.setValue (0.301f, {});
    // A move of 0.001 without words is dropped and the old value stays. The same move with words
    // goes through below, so that value and description change together.
    lane.setValue (0.3f, {});
    EXPECT_FLOAT_EQ (lane.getValue(), 0.301f);
    lane.setValue (0.3f, "low");
    EXPECT_FLOAT_EQ (lane.getValue(), 0.3f);
    EXPECT_EQ (lane.getDescription(), "Gain: low");
    // Values above the range are held at 1.
    lane.setValue (7.0f, {});
    EXPECT_FLOAT_EQ (lane.getValue(), 1.0f);
}

TEST (Lane, BipolarBarAndMarkers)
{
    const auto inner = rk::Lane::getInnerStrip ({ 0, 0, 100, 20 });
    EXPECT_NEAR (inner.getX(), 4.4f, 1e-4f);
    EXPECT_NEAR (inner.getRight(), 95.6f, 1e-4f);
    EXPECT_NEAR (inner.getWidth(), 91.2f, 1e-4f);
    // A bipolar bar grows from the middle of the strip: 0.25 lies at 4.4 + 0.25 * 91.2 = 27.2 and
    // the middle at 50, so the bar spans those two. The plain bar grows from the left edge and is
    // 0.25 * 91.2 = 22.8 wide.
    const auto bar = rk::Lane::getBar (inner, 0.25f, true);
    EXPECT_NEAR (bar.getX(), 27.2f, 1e-4f);
    EXPECT_NEAR (bar.getRight(), 50.0f, 1e-4f);
    EXPECT_NEAR (rk::Lane::getBar (inner, 0.25f, false).getWidth(), 22.8f, 1e-4f);

    rk::Lane lane ("Gain");
    lane.setSize (100, 20);
    lane.bipolar = true;
    lane.setValue (0.25f, {});
    // Index 5 is past the markers the lane has and must do nothing; the next line uses a valid
    // index with a position that is cut from 1.5 to 1.
    lane.setMarker (5, 0.5f, juce::Colours::white, "ignored");
    lane.setMarker (0, 1.5f, juce::Colours::white, "top");
    EXPECT_FLOAT_EQ (lane.getMarker (0).position, 1.0f);
    EXPECT_TRUE (lane.getMarker (0).visible);

    const auto image = render (lane);
    saveLook (image, "lane_bipolar");
    // x 40 lies in the bar between 27.2 and 50; x 60 is right of the middle, where a bar for a
    // value below 0.5 must not reach.
    EXPECT_TRUE (near (image.getPixelAt (40, 10), rk::palette::accent));
    EXPECT_FALSE (near (image.getPixelAt (60, 10), rk::palette::accent));
    EXPECT_TRUE (near (image.getPixelAt (95, 1), juce::Colours::white));   // marker at 95.6, full height

    // Clearing also wipes the label, so no old words are left in a hidden marker.
    lane.clearMarkers();
    EXPECT_FALSE (lane.getMarker (0).visible);
    EXPECT_EQ (lane.getMarker (0).label, juce::String());
}

// Laid over the editor, the readout leaves it as it was: hidden, kept from screen readers, and
// clicks reach the control under it even while it is shown for debugging.
TEST (DevReadout, LeavesTheEditorUnderItAsItWas)
{
    juce::Component editor;
    editor.setBounds (0, 0, 100, 40);
    editor.setVisible (true);
    juce::TextButton under ("under");
    under.setBounds (editor.getLocalBounds());
    editor.addAndMakeVisible (under);
    rk::DevReadout readout;
    readout.text = "debug";
    readout.setBounds (editor.getLocalBounds());
    // Added without being made visible, so the check below sees the readout's own initial state.
    editor.addChildComponent (readout);

    EXPECT_FALSE (readout.isVisible());
    EXPECT_FALSE (readout.isAccessible());
    readout.setVisible (true);
    // The readout was added last and lies on top, so the button is found here because the readout
    // lets the hit pass through.
    EXPECT_EQ (editor.getComponentAt (50, 20), &under);
}

//==============================================================================
class GroupTest : public ::testing::Test, private juce::AudioProcessorParameter::Listener
{
protected:
    // Listens to "mode" from outside the group, as a host would. The destructor body runs before
    // the members go, so the listener is removed while the processor still exists.
    GroupTest() { mode()->addListener (this); }
    ~GroupTest() override { mode()->removeListener (this); }

    juce::RangedAudioParameter* mode() { return processor.state.getParameter ("mode"); }

    void parameterValueChanged (int, float) override { ++changes; }
    // Picks one of the two counters by the flag and increments it, so unbalanced gestures show up
    // as different counts.
    void parameterGestureChanged (int, bool starting) override { (starting ? gestureStarts : gestureEnds)++; }

    TestProcessor processor;
    int changes = 0, gestureStarts = 0, gestureEnds = 0;
};

TEST_F (GroupTest, OneButtonPerChoiceAndClicksSetTheParameter)
{
    rk::ButtonGroup group (processor.state, "mode", "Mode");
    ASSERT_EQ (group.getNumButtons(), 3);
    EXPECT_EQ (int (group.getProperties()["rkControlParameterIndex"]), 1);
    EXPECT_EQ (group.getButton (1).getButtonText(), "B");
    EXPECT_EQ (group.getButton (1).getDescription(), "Mode: B");
    EXPECT_TRUE (group.getButton (0).getToggleState());   // current value shown at once
    // The outer ends stay unconnected and the inner edges are joined, so the row is drawn as one
    // piece.
    EXPECT_TRUE (group.getButton (0).isConnectedOnRight() && ! group.getButton (0).isConnectedOnLeft());
    EXPECT_TRUE (group.getButton (1).isConnectedOnRight() && group.getButton (1).isConnectedOnLeft());
    EXPECT_TRUE (! group.getButton (2).isConnectedOnRight() && group.getButton (2).isConnectedOnLeft());

    auto& b = group.getButton (1);
    b.setToggleState (true, juce::sendNotificationSync);   // what a click on a toggling button does, onClick included
    EXPECT_FLOAT_EQ (mode()->convertFrom0to1 (mode()->getValue()), 1.0f);
    // The click also switches the first button off through the radio group; a single start and end
    // show that this does not open a second gesture.
    EXPECT_EQ (gestureStarts, 1);
    EXPECT_EQ (gestureEnds, 1);
    EXPECT_FALSE (group.getButton (0).getToggleState());   // radio group

    // Values between two choices light the nearer one: 1.6 lights 2 and 0.4 lights 0.
    for (const auto& [value, lit] : { std::pair { 2.0f, 2 }, { 1.6f, 2 }, { 0.4f, 0 } })
    {
        // Three choices span 0 to 2, so halving gives the normalised value, 0.8 for 1.6. No
        // message loop runs here, so the buttons have to follow before the call returns.
        mode()->setValueNotifyingHost (value / 2.0f);   // the host moves it
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (group.getButton (i).getToggleState(), i == lit) << "value " << value << " button " << i;
    }
}

TEST_F (GroupTest, GroupsTakeConsecutiveRadioIdentifiers)
{
    rk::ButtonGroup first (processor.state, "mode", "Mode");
    rk::ButtonGroup second (processor.state, "mode", "Mode");
    // The first identifier depends on how many groups were made earlier in the process, so the
    // test fixes a lower bound and the step between two groups rather than exact numbers.
    EXPECT_GE (first.getButton (0).getRadioGroupId(), 39680);
    EXPECT_EQ (second.getButton (0).getRadioGroupId(), first.getButton (0).getRadioGroupId() + 1);
    EXPECT_EQ (second.getButton (2).getRadioGroupId(), second.getButton (0).getRadioGroupId());
}

struct GroupLayoutCase { int width, height; bool vertical; std::vector<juce::Rectangle<int>> bounds; };
// Names the case by its size and direction in failure messages.
inline void PrintTo (const GroupLayoutCase& c, std::ostream* os) { *os << c.width << " x " << c.height << (c.vertical ? " vertical" : ""); }

class GroupLayout : public ::testing::TestWithParam<GroupLayoutCase> {};

TEST_P (GroupLayout, SharesGoLeftoverToTheLaterButtons)
{
    const auto& c = GetParam();
    TestProcessor processor;
    rk::ButtonGroup group (processor.state, "mode", "Mode");
    group.setVertical (c.vertical);
    group.setSize (c.width, c.height);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (group.getButton (i).getBounds(), c.bounds[size_t (i)]) << "button " << i;
}

// 301 / 3 leaves one pixel over, which goes to the last button. The 30 x 90 group stacks its
// buttons without being told to, as it is taller than wide, while 300 x 31 does so because
// vertical is set, with heights 10, 10 and 11.
INSTANTIATE_TEST_SUITE_P (Rows, GroupLayout, ::testing::Values (
    GroupLayoutCase { 300, 30, false, { { 0, 0, 100, 30 }, { 100, 0, 100, 30 }, { 200, 0, 100, 30 } } },
    GroupLayoutCase { 301, 30, false, { { 0, 0, 100, 30 }, { 100, 0, 100, 30 }, { 200, 0, 101, 30 } } },
    GroupLayoutCase { 30, 90, false, { { 0, 0, 30, 30 }, { 0, 30, 30, 30 }, { 0, 60, 30, 30 } } },
    GroupLayoutCase { 300, 31, true, { { 0, 0, 300, 10 }, { 0, 10, 300, 10 }, { 0, 20, 300, 11 } } }));

TEST (ButtonGroupUnknown, StaysEmpty)
{
    // A group for a parameter that does not exist has no buttons, and resizing it or taking its
    // art away must still work.
    TestProcessor processor;
    rk::ButtonGroup group (processor.state, "nothing", "None");
    EXPECT_EQ (group.getNumButtons(), 0);
    group.setSize (100, 20);
    group.setArt (nullptr);
    EXPECT_FALSE (group.getProperties().contains ("rkControlParameterIndex"));
}

//==============================================================================
TEST (ArtButton, StripFrameAndWordsCaption)
{
    Art art ([] (TestCatalogue& c)
    {
        c.addJson ("common_json", commonDocument);   // "frames.button" 2
        c.addPng ("button1x_png", strip (2, 10, 10));
        // Eight word frames of 10 px each: the white bar starts at x 30, which makes it frame 3,
        // and covers y 3 to 6, so the frame is transparent around it.
        c.addPng ("words1x_png", [] { auto i = canvas (80, 10); i.clear ({ 30, 3, 10, 4 }, juce::Colours::white); return i; }());
        c.addPng ("glyphs1x_png", strip (41, 4, 8));
    });

    rk::ArtButton button ("B");
    button.setSize (40, 20);
    auto paint = [&] (bool highlighted, bool down)
    {
        auto image = canvas (40, 20);
        juce::Graphics g (image);
        button.paintButton (g, highlighted, down);
        return image;
    };

    button.art = &art.set;
    const auto hovered = paint (true, false);   // 2 frames: hover keeps frame 0
    EXPECT_TRUE (near (hovered.getPixelAt (2, 2), cellColour (0)));
    // Without words the caption is the button's text set in glyph cells, and B is cell 16.
    EXPECT_TRUE (near (hovered.getPixelAt (20, 10), cellColour (16)));   // glyph B as caption

    button.setWords (3, 8);   // word frame 3 of 8: the white bar
    const auto worded = paint (false, true);
    EXPECT_TRUE (near (worded.getPixelAt (2, 2), cellColour (1)));
    // The word picture takes the place of the glyph: white in the middle where cell 16 was before.
    EXPECT_EQ (worded.getPixelAt (20, 10), juce::Colours::white);
    EXPECT_TRUE (near (worded.getPixelAt (20, 2), cellColour (1)));      // no text drawn
}

//==============================================================================
TEST (Selector, SteppingModeAdvancesOnLeftClicks)
{
    // Inside an editor, so the list opens in it rather than in a window of its own.
    TestProcessor processor;
    TestCatalogue catalogue;
    TestEditor editor (processor, catalogue.source());
    editor.setSize (600, 450);
    rk::Selector selector ("Shape", rk::Selector::steppingMode);
    selector.addItemList ({ "one", "two", "three" }, 1);
    selector.setBounds (10, 40, 80, 20);
    editor.addAndMakeVisible (selector);
    EXPECT_EQ (selector.getTitle(), "Shape");

    std::vector<int> seen;
    // Nothing is selected at first, so the first click goes to item 0, and the fourth wraps round
    // from item 2 to 0 again.
    for (int i = 0; i < 4; ++i)
    {
        selector.mouseDown (click (selector, leftButton));
        seen.push_back (selector.getSelectedItemIndex());
    }
    EXPECT_EQ (seen, (std::vector<int> { 0, 1, 2, 0 }));

    // The right button opens the list instead of stepping, so the selection stays where the clicks
    // left it.
    selector.mouseDown (click (selector, rightButton));
    EXPECT_EQ (selector.getSelectedItemIndex(), 0);
    EXPECT_TRUE (selector.isPopupActive());
    selector.hidePopup();

    rk::Selector plain ("Plain", 0);
    plain.addItemList ({ "one", "two" }, 1);
    plain.mouseDown (click (plain, leftButton));
    EXPECT_EQ (plain.getSelectedItemIndex(), -1);   // an ordinary box opens its list instead
    EXPECT_TRUE (plain.isPopupActive());
    plain.hidePopup();
    editor.removeChildComponent (&selector);
}

TEST (Selector, StripWithoutFrameCountUsesOneFramePerItem)
{
    // There is no document with frame counts in this catalogue, so the four items are what tells
    // the control to cut the strip into four.
    Art art ([] (TestCatalogue& c) { c.addPng ("shape1x_png", strip (4, 10, 10)); });
    rk::Selector selector ("Shape", 0);
    selector.addItemList ({ "a", "b", "c", "d" }, 1);
    selector.setSize (40, 20);

    // An unknown stem leaves the ordinary look in place, text colour included.
    selector.setArt (&art.set, "missing");
    EXPECT_FALSE (selector.hasArt());
    EXPECT_EQ (selector.findColour (juce::ComboBox::textColourId), rk::palette::paper);

    selector.setArt (&art.set, "shape");
    EXPECT_TRUE (selector.hasArt());
    // The item's name is made transparent rather than removed, so it does not cover the picture.
    EXPECT_EQ (selector.findColour (juce::ComboBox::textColourId), juce::Colours::transparentBlack);

    // The first case, -1, is a box with nothing selected, which shows frame 0. It has to come
    // first, as the later cases select an item.
    for (const auto& [index, frame] : { std::pair { -1, 0 }, { 0, 0 }, { 2, 2 }, { 3, 3 } })
    {
        if (index >= 0)
            selector.setSelectedItemIndex (index, juce::dontSendNotification);
        auto image = canvas (40, 20);
        juce::Graphics g (image);
        selector.paint (g);
        EXPECT_TRUE (near (image.getPixelAt (20, 10), cellColour (frame))) << "item " << index;
    }
}

//==============================================================================
// Not a check of its own: the kit's controls in the fallback frame, written out for looking at.
TEST (KitLook, ControlsInTheFallbackFrame)
{
    TestProcessor processor;
    TestCatalogue catalogue;
    TestEditor editor (processor, catalogue.source());
    editor.setSize (600, 450);

    rk::Knob knob (processor.state, "amount", "Vorl");
    rk::Lamp lamps[] = { rk::Lamp ("0"), rk::Lamp ("1"), rk::Lamp ("2"), rk::Lamp ("3") };
    rk::ValueWindow window ("Value");
    rk::Lane lane ("Lane");
    rk::ButtonGroup group (processor.state, "mode", "Mode");
    rk::Selector selector ("Selector", 0);
    juce::ToggleButton toggle ("TOGGLE");

    knob.setBounds (40, 60, 200, 236);
    // Puts the four lamps side by side with states 0 to 3, 40 px apart and 32 wide, so 8 px of
    // background stay between them for the stray pixel check.
    for (int i = 0; i < 4; ++i)
    {
        lamps[i].setState (i, {});
        lamps[i].setBounds (300 + 40 * i, 70, 32, 32);
    }
    window.setText ("35.0", {});
    window.setBounds (300, 130, 124, 48);
    lane.setValue (0.62f, "up");
    lane.setMarker (0, 0.8f, rk::palette::paper, "limit");
    lane.setBounds (300, 200, 240, 24);
    group.setBounds (300, 250, 240, 30);
    selector.addItemList ({ "Soft", "Hard" }, 1);
    selector.setSelectedId (1);
    selector.setBounds (300, 300, 240, 28);
    toggle.setToggleState (true, juce::dontSendNotification);
    toggle.setBounds (300, 350, 240, 30);

    const std::initializer_list<juce::Component*> added { &knob, &lamps[0], &lamps[1], &lamps[2], &lamps[3],
                                                          &window, &lane, &group, &selector, &toggle };
    for (auto* c : added)
        editor.addAndMakeVisible (c);

    // Controls built before they had a parent made their text boxes with the default look.
    editor.sendLookAndFeelChange();
    const auto picture = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    const auto twice = editor.createComponentSnapshot (editor.getLocalBounds(), true, 2.0f);
    saveLook (picture, "kit_controls");
    saveLook (twice, "kit_controls_2x");

    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
    const auto background = rk::palette::ink;
    // Replaces the kit's helper of the same name in this test: it adds up the differences of the
    // three channels and ignores alpha, so a tolerance of 6 is 6 for all channels together.
    const auto near = [] (juce::Colour a, juce::Colour b, int tolerance) {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
               + std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    };
    // The share of pixels in an area that differ from the background: 50 changed pixels in 10 x
    // 100 give 0.05.
    const auto drawnShare = [&] (juce::Rectangle<int> area) {
        auto drawn = 0;
        for (auto y = area.getY(); y < area.getBottom(); ++y)
            for (auto x = area.getX(); x < area.getRight(); ++x)
                drawn += near (pixels.getPixelColour (x, y), background, 6) ? 0 : 1;
        return double (drawn) / double (area.getWidth() * area.getHeight());
    };

    // Every control shows inside its bounds, and nothing else is drawn on the content area.
    juce::RectangleList<int> controls;
    for (auto* c : added)
    {
        SCOPED_TRACE (c->getName().toStdString());
        EXPECT_GT (drawnShare (c->getBounds()), 0.05);
        controls.add (c->getBounds());
    }
    auto stray = 0;
    // Limited to the content area the editor recorded when it painted, so the fallback frame
    // around it is not counted as stray.
    for (auto y = editor.lastContent.getY(); y < editor.lastContent.getBottom(); ++y)
        for (auto x = editor.lastContent.getX(); x < editor.lastContent.getRight(); ++x)
            if (! controls.containsPoint ({ x, y }) && ! near (pixels.getPixelColour (x, y), background, 6))
                ++stray;
    EXPECT_EQ (stray, 0) << "pixels drawn outside the controls";

    // The knob's value box is the kit's: the value in paper, no box or outline around it.
    juce::Label* valueBox = nullptr;
    // The slider keeps its text box as an ordinary child, so it is found by its type.
    for (auto* c : knob.slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (c))
            valueBox = label;
    ASSERT_NE (valueBox, nullptr);
    // Turned into the editor's coordinates, because the picture was taken of the editor and not of
    // the slider.
    const auto box = editor.getLocalArea (valueBox, valueBox->getLocalBounds());
    // An empty box would make the loops below count nothing, and the check for no outline would
    // pass without looking at a pixel.
    ASSERT_FALSE (box.isEmpty());
    auto rim = 0, paperText = 0;
    for (auto y = box.getY(); y < box.getBottom(); ++y)
        for (auto x = box.getX(); x < box.getRight(); ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            // True for the outermost ring of pixels, where an outline would be drawn; the text is
            // counted over the whole box.
            const auto edge = x == box.getX() || y == box.getY() || x == box.getRight() - 1 || y == box.getBottom() - 1;
            rim += edge && ! near (c, background, 6) ? 1 : 0;
            paperText += near (c, rk::palette::paper, 30) ? 1 : 0;
        }
    EXPECT_EQ (rim, 0) << "an outline around the value box";
    EXPECT_GT (paperText, 10) << "no value written in paper";

    // The lit choices are lit: the chosen group button and the toggle that is on.
    ASSERT_EQ (group.getNumChildComponents(), 3);
    const auto centreOf = [&] (juce::Component& c) {
        const auto centre = editor.getLocalArea (&c, c.getLocalBounds()).getCentre();
        // The group buttons and the toggle are 30 px high, so this is about 5 px below the top
        // edge.
        return pixels.getPixelColour (centre.x, centre.y - 10);   // above the caption, whichever renderer draws its text
    };
    // No button was clicked: the first is lit because the group shows the parameter's default from
    // the start.
    EXPECT_TRUE (near (centreOf (*group.getChildComponent (0)), rk::palette::accent, 12));
    EXPECT_TRUE (near (centreOf (*group.getChildComponent (1)), rk::palette::coal, 12));
    EXPECT_TRUE (near (centreOf (toggle), rk::palette::accent, 12));

    // At twice the scale the same picture, only finer.
    ASSERT_EQ (twice.getWidth(), 2 * picture.getWidth());
    // Brought back to the size of the first picture so that the two can be compared pixel by
    // pixel.
    const auto halved = twice.rescaled (picture.getWidth(), picture.getHeight(), juce::Graphics::highResamplingQuality);
    const juce::Image::BitmapData fine (halved, juce::Image::BitmapData::readOnly);
    double difference = 0.0;
    for (auto y = 0; y < picture.getHeight(); ++y)
        for (auto x = 0; x < picture.getWidth(); ++x)
        {
            const auto a = pixels.getPixelColour (x, y), b = fine.getPixelColour (x, y);
            difference += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                          + std::abs (a.getBlue() - b.getBlue());
        }
    // The sum runs over three channels per pixel, hence the 3. A mean below 1 step of 255 allows
    // for softer edges but not for a control that moved or changed its size.
    EXPECT_LT (difference / (3.0 * picture.getWidth() * picture.getHeight()), 1.0) << "mean difference per channel";
    editor.removeAllChildren();
}
