// Controls in real desktop windows, driven by mouse events through the window's peer.
#include "KitTestSupport.h"
#include "DesktopTest.h"

using namespace kittest;

namespace
{
    class OnDesktop : public DesktopTest
    {
    protected:
        static void moveTo (juce::Component& c, juce::Point<int> local, juce::ModifierKeys mods = {})
        {
            juce::Desktop::setMousePosition (c.localPointToGlobal (local));
            c.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, local.toFloat(), mods,
                                           juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
        }
    };
}

TEST_F (OnDesktop, KnobValueWindowStaysWhileTheMouseIsOnTheKnobOrDragging)
{
    TestProcessor processor;
    TestCatalogue catalogue;
    catalogue.addPng ("knob1x_png", solid (20, 20, juce::Colours::red));
    rk::ArtStore store (catalogue.source());
    rk::ArtSet art (&store);

    rk::Knob knob (processor.state, "amount", "Vorl");
    knob.setBounds (100, 100, 100, 118);
    knob.setArt (&art, "knob");
    knob.addToDesktop (0);
    knob.setVisible (true);
    ASSERT_NE (knob.getPeer(), nullptr);

    moveTo (knob, { 50, 60 });    // onto the slider
    EXPECT_TRUE (knob.valueWindow.isVisible());
    moveTo (knob, { 50, 8 });     // onto the label, still the knob
    EXPECT_TRUE (knob.valueWindow.isVisible());
    moveTo (knob, { 50, 60 });

    const juce::ModifierKeys down (juce::ModifierKeys::leftButtonModifier);
    moveTo (knob, { 50, 60 }, down);                 // press on the slider
    moveTo (knob, { 50, 200 }, down);                // drag out of the knob
    EXPECT_TRUE (knob.valueWindow.isVisible());
    moveTo (knob, { 50, 200 });                      // release outside
    EXPECT_FALSE (knob.valueWindow.isVisible());

    knob.removeFromDesktop();
}
