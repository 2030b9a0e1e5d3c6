/*
 * Samples the audio thread's atomics once per tick and derives the held reduction, running
 * averages and one-tick events from them. In tick each step uses what the one before has just set:
 * take the levels and presence, hold the reduction, followAndDetect the averages. tickFallback is
 * a separate path that changes only fallbackHold and does not advance the clock.
 */
#include "MeterIntake.h"

#include "EditorMath.h"

#include <cmath>

namespace vorl
{
    MeterIntake::MeterIntake (const EditorLink& l)
        : link (l),
          lastBlockCount (l.blockCounter.load())
    {
    }

    void MeterIntake::tick (float dt)
    {
        clock += double (dt);
        take();
        hold (dt);
        followAndDetect (dt);
    }

    void MeterIntake::tickFallback (float dt)
    {
        const auto r = link.lastBlockReductionDb.load (std::memory_order_relaxed);

        // Scaling the exponent by dt makes the release independent of the tick rate: at 60 ticks
        // per second each one multiplies by about 0.92.
        if (r >= fallbackHold)
            fallbackHold = r;
        else
            fallbackHold *= std::pow (0.85f, dt * 30.0f);

        if (fallbackHold < 0.05f)
            fallbackHold = 0.0f;
    }

    void MeterIntake::take()
    {
        const auto count = link.blockCounter.load();

        if (count != lastBlockCount)
        {
            lastBlockCount = count;
            idleTicks = 0;
            reductionDb = link.peakReductionDb.exchange (0.0f);
            const auto peak = link.peakInputLevel.exchange (0.0f);
            // Silence is pinned to -100 dB, which also keeps zero out of the logarithm; a peak of
            // 0.1 gives -20 dB.
            inputDb = peak > 0.0f ? juce::jmax (20.0f * std::log10 (juce::jmax (peak, 1e-10f)), -100.0f) : -100.0f;
        }
        else
        {
            idleTicks = juce::jmin (idleTicks + 1, 1000);

            // Ticks can fall between two audio blocks, so the last values stay for ten ticks
            // without a new block and are cleared on the eleventh. The cap above keeps the count
            // from overflowing.
            if (idleTicks > 10)
            {
                reductionDb = 0.0f;
                inputDb = -100.0f;
            }
        }

        present = inputDb > -60.0f;
        reductionNowDb = present ? reductionDb : 0.0f;
    }

    void MeterIntake::hold (float dt)
    {
        if (reductionNowDb >= heldDb)
            heldDb = reductionNowDb;
        else
            heldDb *= std::exp (-dt / (present ? 0.2f : 0.06f));

        if (heldDb < 0.05f)
            heldDb = 0.0f;
    }

    void MeterIntake::followAndDetect (float dt)
    {
        // Starting the averages at the current values keeps the return of a signal from counting
        // as a hit or a strain in itself.
        if (present && ! wasPresent)
        {
            levelFollow = inputDb;
            reductionFollow = reductionNowDb;
        }

        wasPresent = present;

        // Runs before the averages move, so a jump is measured against earlier ticks. With an
        // average of -20 dB a hit needs more than -14 dB; with -30 dB the fixed floor of -18 dB
        // decides.
        hitNow = present && inputDb > -18.0f && inputDb > levelFollow + 6.0f && clock - lastHitTime > 0.12;
        strainNow = present && reductionNowDb > 9.0f && reductionNowDb > reductionFollow + 4.0f
                 && clock - lastStrainTime > 0.45;

        // The refractory times start with the event; the hit's and the strain's responses run
        // later in the same tick, at the same clock.
        if (hitNow)
            lastHitTime = clock;

        if (strainNow)
            lastStrainTime = clock;

        // The averages stand still during silence and are seeded afresh when the signal returns.
        if (present)
        {
            levelFollow = approach (levelFollow, inputDb, dt, 0.5f);
            reductionFollow = approach (reductionFollow, reductionNowDb, dt, 0.6f);
        }
    }
}
