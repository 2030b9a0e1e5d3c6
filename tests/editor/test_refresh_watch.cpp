// The editor's frame timer paints its window where the display sends no refresh signal.
#include "MessageLoop.h"
#include "RedrawPacer.h"

#include <gtest/gtest.h>

#if JUCE_LINUX
#include <X11/Xlib.h>
#endif

namespace
{
#if JUCE_LINUX
// Without a window manager some of the window hints the framework sets name atoms that were
// never created; a plug-in process leaves X errors to its host, so they are ignored here.
int ignoreXError (Display*, XErrorEvent*) { return 0; }
#endif
} // namespace

// A window on screen whose timer asks for a repaint every frame gets painted frame after frame,
// whether or not its display sends a refresh signal (Wine's Windows desktop sends none, and there
// the framework alone paints the first frame only).
TEST (DisplayRefreshWatch, AWindowOnScreenKeepsPaintingAtItsTimersPace)
{
    struct Painted : juce::Component, juce::Timer
    {
        Painted() { setOpaque (true); }
        void paint (juce::Graphics& g) override
        {
            ++paints;
            g.fillAll (juce::Colour::greyLevel (static_cast<float> (paints % 8) / 8.0f));
        }
        void timerCallback() override
        {
            repaint();
            watch.endTick();
        }
        int paints = 0;
        vorl::DisplayRefreshWatch watch { *this };
    } window;
#if JUCE_LINUX
    XSetErrorHandler (ignoreXError);
#endif

    window.setBounds (40, 40, 200, 120);
    window.addToDesktop (0);
    window.setVisible (true);
    window.startTimerHz (60);
    vorl::test::runMessageLoopFor (1000);
    window.stopTimer();
    const auto paints = window.paints;
    window.removeFromDesktop();

    // 60 asked for; a loaded machine's timer keeps at least a third of them.
    EXPECT_GE (paints, 20) << (window.watch.signalMissing() ? "no refresh signal" : "refresh signal");
}
