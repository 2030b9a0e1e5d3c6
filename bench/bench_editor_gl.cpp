// One measured try of the framework's OpenGL context: the editor in a real window at 2x for three
// seconds of hard playing, drawn by the software renderer ("software") or through an attached
// OpenGL context ("gl"). Prints the CPU time the process and the message thread spent per second
// and the frames the context rendered. Run under a display: xvfb-run -a editor_gl_bench gl
#include "CreateEditor.h"
#include "VorlEditor.h"
#include "VorlProcessor.h"

#include <juce_opengl/juce_opengl.h>

#include <X11/Xlib.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace
{
    // Without a window manager some of the framework's window hints name atoms that were never
    // created; ignore those X errors.
    int ignoreXError (Display*, XErrorEvent*) { return 0; }

    double cpuMs (int who)
    {
        rusage usage {};
        getrusage (who, &usage);
        return (double (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
                + double (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0);
    }

    // Publishes hard playing at 60 Hz, as the audio thread would: a hit every 8 blocks.
    struct Player : juce::Timer
    {
        explicit Player (VorlProcessor& p) : processor (p) { startTimerHz (60); }

        void timerCallback() override
        {
            const auto loud = (count++ % 8) == 0;
            processor.blockCounter.fetch_add (1);
            processor.peakReductionDb.store (loud ? 22.0f : 6.0f + float (count % 5));
            processor.peakInputLevel.store (loud ? 0.7f : 0.05f);
        }

        VorlProcessor& processor;
        int count = 0;
    };

    // Calls a function every half second, the first time after a second.
    struct Steps : juce::Timer
    {
        explicit Steps (std::function<void()> f) : function (std::move (f)) { startTimer (1000); }
        void timerCallback() override { startTimer (500); function(); }
        std::function<void()> function;
    };

    // Counts the frames the context renders; the components are painted into them by the context.
    struct Counter : juce::OpenGLRenderer
    {
        void newOpenGLContextCreated() override {}
        void renderOpenGL() override { ++frames; }
        void openGLContextClosing() override {}
        std::atomic<int> frames { 0 };
    };
}

int main (int argc, char** argv)
{
    const auto gl = argc > 1 && std::strcmp (argv[1], "gl") == 0;
    const auto seconds = 3.0;
    juce::ScopedJuceInitialiser_GUI framework;
    XSetErrorHandler (ignoreXError);

    VorlProcessor processor;
    auto* knob = &processor.knobParameter();
    knob->setValueNotifyingHost (knob->convertTo0to1 (85.0f));
    auto editor = std::make_unique<VorlEditor> (vorl::editorLink (processor));
    editor->setSize (1200, 900);
    editor->addToDesktop (0);
    editor->setVisible (true);

    juce::OpenGLContext context;
    Counter counter;

    if (gl)
    {
        context.setRenderer (&counter);
        context.setComponentPaintingEnabled (true);
        context.attachTo (*editor);
    }

    // Let the window and the caches settle for a second with the playing started after it, then
    // measure for `seconds`.
    std::unique_ptr<Player> player;
    double processStart = 0.0, threadStart = 0.0, wallStart = 0.0;
    int framesStart = 0, step = 0;

    Steps steps ([&]
    {
        if (step == 0)
        {
            player = std::make_unique<Player> (processor);
        }
        else if (step == 1)
        {
            processStart = cpuMs (RUSAGE_SELF);
            threadStart = cpuMs (RUSAGE_THREAD);
            framesStart = counter.frames.load();
            wallStart = juce::Time::getMillisecondCounterHiRes();
        }
        else if (step == 1 + int (seconds * 2.0))
        {
            const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
            std::printf ("%s: %.1f s, process CPU %.0f ms/s, message thread CPU %.0f ms/s, context frames %.1f /s%s\n",
                         gl ? "gl" : "software", wall, (cpuMs (RUSAGE_SELF) - processStart) / wall,
                         (cpuMs (RUSAGE_THREAD) - threadStart) / wall,
                         double (counter.frames.load() - framesStart) / wall,
                         gl ? (context.isAttached() ? ", attached" : ", not attached") : "");
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }

        ++step;
    });

    juce::MessageManager::getInstance()->runDispatchLoop();
    steps.stopTimer();
    player = nullptr;

    if (gl)
        context.detach();

    editor = nullptr;
    return 0;
}
