#pragma once

#include "Detector.h"
#include "GainComputer.h"
#include "RateConstants.h"
#include "SampleSnapshot.h"

#include <array>
#include <cstdint>

namespace vorl::engine
{
// The detector and the gain computer over one sub-block at the 4x rate, in steps, so that their
// long serial chains can run beside independent work: the level hold's models step them between
// their iterations. Detection reaches up to `available` (the 4x samples whose snapshots are
// filled), one 4x sample a step; the levels are converted to dB in whole base samples between
// steps, the activity, overshoots and peak envelope run through them, the release coefficients
// follow, and the reduction runs after them, one base sample a step.
struct GainChain
{
    static constexpr int maxSubBlock = 64;
    static constexpr int maxOversampled = 4 * maxSubBlock;

    Detector detector {};
    GainComputer gain {};
    RateConstants rates {};   // at the 4x period
    double period = 1.0 / 176400.0;

    // The settings of each base sample of the sub-block, and its work, one sub-block long.
    std::array<SampleSnapshot, maxSubBlock> snapshots {};
    std::array<double, maxOversampled> signal {};           // the channels' mean
    std::array<double, maxOversampled> levels {};           // mean squares, their levels in dB, then overshoots
    std::array<double, maxOversampled> gains {};            // in dB, then linear
    std::array<double, maxOversampled> peakReductions {};
    std::array<double, maxSubBlock> releases {};   // per base sample: activity, then release coefficient

    struct Cursor
    {
        std::int32_t detected = 0, converted = 0, released = 0, gained = 0, available = 0;
    };
    Cursor cursor {};

    // One step of detection and, where the release coefficients are ready, of the reduction.
    void advance() noexcept
    {
        if (cursor.detected < cursor.available)
        {
            const auto j = cursor.detected++;
            const auto& snapshot = snapshots.data()[static_cast<unsigned> (j) / 4];
            levels.data()[j] = detector.step (signal.data()[j], snapshot.detectorTimeScale);
        }
        if (cursor.gained < cursor.released)
        {
            const auto n = cursor.gained / 4;
            gain.stepReduction (snapshots.data()[n], releases.data()[n], levels.data() + 4 * n, peakReductions.data() + 4 * n,
                                gains.data() + 4 * n);
            cursor.gained += 4;
        }
    }

    // convert (levels, count): 10 log10 (max (1e-20, v)) in place. The activity and the peak
    // envelope, which need nothing but the levels and the signal, then run through them, and
    // the levels become overshoots; release (a Kernels::releaseCoefficients) then computes the
    // release coefficients of the base samples converted so far together, off the gain
    // computer's chain, in whole groups of `group`.
    template <typename Convert, typename Release>
    void convertDetected (Convert&& convert, Release&& release, int group) noexcept
    {
        const auto whole = cursor.detected / 4 * 4;
        if (whole > cursor.converted)
        {
            convert (levels.data() + cursor.converted, whole - cursor.converted);
            for (auto n = cursor.converted / 4; n < whole / 4; ++n)
                releases.data()[n] = gain.stepAhead (levels.data() + 4 * n, signal.data() + 4 * n, snapshots.data()[n], rates,
                                                     peakReductions.data() + 4 * n);
            cursor.converted = whole;
        }
        const auto from = cursor.released / 4;
        const auto to = from + (cursor.converted / 4 - from) / group * group;
        if (to > from)
        {
            release (releases.data() + from, snapshots.data() + from, to - from, period, rates.releaseStretchLog);
            cursor.released = 4 * to;
        }
    }

    // Everything that is left, once every snapshot is filled.
    template <typename Convert, typename Release>
    void finish (Convert&& convert, Release&& release) noexcept
    {
        while (cursor.detected < cursor.available)
            advance();
        convertDetected (convert, release, 1);
        while (cursor.gained < cursor.available)
            advance();
    }
};
} // namespace vorl::engine
