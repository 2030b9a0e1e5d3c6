#pragma once

#include "EditorLink.h"

namespace vorl
{
    // The editor's view of the running compressor, once per tick: the clock, the values the audio
    // thread published since the last tick, signal presence, the held reduction, and two events,
    // a hit (the input level jumps well above its recent average) and a strain (the reduction does).
    // The fallback look keeps only a held copy of the last block's reduction.
    class MeterIntake
    {
    public:
        explicit MeterIntake (const EditorLink& link);

        // Clock, intake, hold, followers and events, in that order.
        void tick (float dt);

        // The fallback look's tick: the last block's reduction with a release of 0.85 per 1/30 s.
        void tickFallback (float dt);

        double clockSeconds() const noexcept { return clock; }
        bool signalPresent() const noexcept { return present; }
        float reductionNow() const noexcept { return reductionNowDb; }
        float inputLevelDb() const noexcept { return inputDb; }
        float heldReductionDb() const noexcept { return heldDb; }
        float levelFollowDb() const noexcept { return levelFollow; }
        float reductionFollowDb() const noexcept { return reductionFollow; }
        bool hit() const noexcept { return hitNow; }
        bool strain() const noexcept { return strainNow; }
        float fallbackHoldDb() const noexcept { return fallbackHold; }

    private:
        void take();
        void hold (float dt);
        void followAndDetect (float dt);

        EditorLink link;
        double clock = 0.0;
        std::int32_t lastBlockCount = 0;
        int idleTicks = 1000;
        float reductionDb = 0.0f;
        float inputDb = -100.0f;
        bool wasPresent = false;
        float heldDb = 0.0f;
        float reductionFollow = 0.0f;
        float levelFollow = -100.0f;
        double lastHitTime = -100.0;
        double lastStrainTime = -100.0;
        bool present = false;
        float reductionNowDb = 0.0f;
        bool hitNow = false;
        bool strainNow = false;
        float fallbackHold = 0.0f;
    };
}
