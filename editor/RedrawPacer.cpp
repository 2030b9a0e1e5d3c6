/*
 * Requested areas go straight to onRepaint or wait in held until endTick passes them on, at an
 * interval paintTook derives from measured paint times. Separately, a refresh callback zeroes a
 * tick counter that endTick advances.
 */
#include "RedrawPacer.h"

#include <cmath>

namespace vorl
{
    void RedrawPacer::request (juce::Rectangle<int> area)
    {
        if (area.isEmpty())
            return;

        if (ticksPerRedraw == 1 && held.isEmpty())
            pass (area);
        else
            held.add (area);
    }

    void RedrawPacer::endTick()
    {
        // Runs before the interval test, so the tick that ends the calm count also passes on what
        // is held.
        if (calmLeft > 0 && --calmLeft == 0)
            ticksPerRedraw = 1;

        if (++ticksSinceRedraw < ticksPerRedraw)
            return;

        ticksSinceRedraw = 0;

        for (const auto area : held)
            pass (area);

        held.clear();
    }

    void RedrawPacer::paintTook (double ms)
    {
        if (! (ms > shareMs))
            return;

        // A 12 ms paint is 2.16 shares of 5.56 ms, so every third tick redraws.
        const auto wanted = int (std::ceil (ms / shareMs));
        ticksPerRedraw = juce::jlimit (2, longestInterval, wanted);
        calmLeft = calmTicks;
    }

    void RedrawPacer::pass (juce::Rectangle<int> area) const
    {
        if (onRepaint)
            onRepaint (area);
    }
}

namespace vorl
{
    DisplayRefreshWatch::DisplayRefreshWatch (juce::Component& editor)
        : component (editor), attachment (&editor, [this] { ticksWithoutSignal = 0; })
    {
    }

    void DisplayRefreshWatch::endTick()
    {
        auto* peer = component.getPeer();

        if (peer == nullptr || ! component.isShowing())
        {
            ticksWithoutSignal = 0;
            return;
        }

        // Stops at silentTicks, so the count cannot overflow.
        if (ticksWithoutSignal < silentTicks)
            ++ticksWithoutSignal;

        if (signalMissing())
            peer->performAnyPendingRepaintsNow();
    }
}
