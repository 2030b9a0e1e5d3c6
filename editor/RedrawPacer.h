#pragma once

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vorl
{
    // Thins out the repaint requests while paints take more than their share of the frame, so
    // that the editor does not queue frames it cannot draw on the host's message thread. The
    // animation's state still advances on every tick; the areas a held tick asked for are
    // requested, joined, on the next tick that redraws. After a paint longer than a third of the
    // frame every second tick redraws, after one longer than two thirds every third, and so on up
    // to every fourth; calmTicks ticks after the last slow paint every tick redraws again.
    class RedrawPacer
    {
    public:
        static constexpr double frameMs = 1000.0 / 60.0;
        static constexpr double shareMs = frameMs / 3.0;
        static constexpr int longestInterval = 4;
        static constexpr int calmTicks = 30;

        // Asks for a repaint of the area (component px), now or at the next tick that redraws.
        void request (juce::Rectangle<int> area);

        // Called after each tick's requests: passes the held areas on when this tick redraws.
        void endTick();

        // The length of a paint, in ms.
        void paintTook (double ms);

        // Ticks between redraws: 1 while the paints keep to their share.
        int interval() const noexcept { return ticksPerRedraw; }

        // Receives every area passed on.
        std::function<void (juce::Rectangle<int>)> onRepaint;

        // Times one paint with the editor's clock.
        class ScopedPaint
        {
        public:
            ScopedPaint (RedrawPacer& p, const std::function<double()>& clockMs) : pacer (p), clock (clockMs), start (clockMs()) {}
            ~ScopedPaint() { pacer.paintTook (clock() - start); }

        private:
            RedrawPacer& pacer;
            const std::function<double()>& clock;
            double start;

            JUCE_DECLARE_NON_COPYABLE (ScopedPaint)
        };

    private:
        void pass (juce::Rectangle<int> area) const;

        juce::RectangleList<int> held;
        int ticksPerRedraw = 1;
        int ticksSinceRedraw = 0;
        int calmLeft = 0;
    };
}

namespace vorl
{
    // A window's repaints reach the screen on its display's refresh signal. Where that signal
    // never arrives (a Windows desktop whose display gives no vertical blank), the window keeps
    // every repaint queued and the editor would show its first frame only. The watch listens for
    // the signal on the editor; once silentTicks frame ticks have passed without one while the
    // editor is on screen, it has the window paint what is queued at the end of each tick, so
    // the editor keeps its own frame timer's pace. The next signal ends that.
    class DisplayRefreshWatch
    {
    public:
        static constexpr int silentTicks = 15;

        explicit DisplayRefreshWatch (juce::Component& editor);

        // Called at the end of each frame tick, after its repaints were asked for.
        void endTick();

        // True while the frame timer paints in place of the missing signal.
        bool signalMissing() const noexcept { return ticksWithoutSignal >= silentTicks; }

    private:
        juce::Component& component;
        int ticksWithoutSignal = 0;
        juce::VBlankAttachment attachment;

        JUCE_DECLARE_NON_COPYABLE (DisplayRefreshWatch)
    };
}
