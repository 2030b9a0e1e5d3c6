#pragma once

#include "Decibels.h"
#include "RateConstants.h"
#include "SampleSnapshot.h"
#include "StageSteps.h"

#include <algorithm>
#include <cmath>

namespace vorl::engine
{
// The gain computer at the 4x rate: the level's overshoot above the threshold, smoothed by the
// attack and by a release that stretches with the time spent compressing (the activity), times
// the slope; a peak envelope 16 dB above the threshold takes over when it asks for more. The
// gain chain (GainChain.h) steps it in parts beside the level hold's models (stepAhead, then
// stepReduction); the level hold's models run the same steps in lanes (steps::overshootOf,
// activityAfter, smoothedReduction, peakReductionOf, releaseCoefficientFor in StageSteps.inc).
class GainComputer
{
public:
    void reset() noexcept
    {
        reductionState = 0.0;
        activity = 0.0;
        peakEnvelopeDb = -200.0;
        peakQuietBelow = 0.0;
        gainReduction = 0.0;
        blockPeakReduction = 0.0f;
    }
    // A new block: the block's peak reduction starts again from 0.
    void startBlock() noexcept { blockPeakReduction = 0.0f; }

    double reductionStateNow() const noexcept { return reductionState; }   // smoothed overshoot, dB
    double activityNow() const noexcept { return activity; }               // 0 .. 1
    double gainReductionNow() const noexcept { return gainReduction; }     // dB, of the last 4x sample
    double peakEnvelopeDbNow() const noexcept { return peakEnvelopeDb; }
    float blockPeakReductionDb() const noexcept { return blockPeakReduction; }   // since the block began

    // The release step of a base sample: the release time stretched by the activity at the
    // sample's start, as a one-pole coefficient at the 4x rate.
    static double releaseCoefficientFor (double activity, double releaseTime, double releaseGrowth, double period,
                                         double stretchLog) noexcept
    {
        return steps::releaseCoefficientFor<ScalarMath> (activity, releaseTime, releaseGrowth, period, stretchLog);
    }
    // The overshoot of a 4x sample's level above the threshold.
    static double overshootOf (double level, const SampleSnapshot& snapshot) noexcept
    {
        return steps::overshootOf<ScalarMath> (level, snapshot.thresholdDb);
    }
    // The reduction state after one 4x sample: the overshoot smoothed by the attack, or by the
    // release coefficient in force.
    static double smoothedReduction (double state, double overshoot, double attack, double release) noexcept
    {
        return steps::smoothedReduction<ScalarMath> (state, overshoot, attack, release);
    }
    // The peak envelope's reduction: how far it stands above 16 dB over the threshold.
    static double peakReductionOf (double envelopeDb, const SampleSnapshot& snapshot) noexcept
    {
        return steps::peakReductionOf<ScalarMath> (envelopeDb, snapshot.thresholdDb);
    }
    // Peak envelope in dB of |x|: rises by at most riseDb, falls by fallDb per sample. Below
    // quietBelow a sample can only let it fall, which needs no logarithm.
    static void followPeak (double& envelopeDb, double& quietBelow, double x, double riseDb, double fallDb,
                            double fallFactor, double fallFactorSafe) noexcept
    {
        const auto a = x < 0.0 ? -x : x;
        if (quietBelow > a && envelopeDb - fallDb >= -199.0)
        {
            envelopeDb -= fallDb;
            quietBelow *= fallFactorSafe;
            return;
        }

        const auto floored = a > 1e-10 ? a : 1e-10;
        const auto peakDb = 20.0 * std::log10 (floored);
        if (peakDb > envelopeDb)
            envelopeDb = std::min (envelopeDb + riseDb, peakDb);
        else
            envelopeDb = std::max (envelopeDb - fallDb, peakDb);

        if (envelopeDb == peakDb)
            quietBelow = floored * fallFactor;
        else
            quietBelow = std::exp ((envelopeDb - fallDb) * decibels::gainPerDb);
        quietBelow *= 0.999999999;
    }

    // A rising threshold lowers the held reduction by as much at once, never below 0.
    void lowerReduction (double rise) noexcept { reductionState = std::max (0.0, reductionState - rise); }

    // Ahead of the reduction, for the four 4x samples of one base sample: their levels in dB
    // become overshoots, and the activity and the peak envelope (of `signal`) step through
    // them, giving their peak reductions. Returns the activity at the base sample's start.
    double stepAhead (double* levels, const double* signal, const SampleSnapshot& snapshot, const RateConstants& rates,
                      double* peakReductions) noexcept
    {
        // In locals: the stores through the pointers could otherwise alias the state.
        const auto startActivity = activity;
        auto act = activity, envelopeDb = peakEnvelopeDb, quietBelow = peakQuietBelow;
        for (auto j = 0; j < 4; ++j)
        {
            const auto overshoot = overshootOf (levels[j], snapshot);
            levels[j] = overshoot;
            act = steps::activityAfter<ScalarMath> (act, overshoot, rates.activityRise, rates.activityFall);
            followPeak (envelopeDb, quietBelow, signal[j], rates.peakRiseDb, rates.peakFallDb, rates.peakFallFactor,
                        rates.peakFallFactorSafe);
            peakReductions[j] = peakReductionOf (envelopeDb, snapshot);
        }
        activity = act;
        peakEnvelopeDb = envelopeDb;
        peakQuietBelow = quietBelow;
        return startActivity;
    }

    // The reduction over the four 4x samples of one base sample, with everything but the
    // reduction state run ahead: their overshoots and peak reductions, and the base sample's
    // release coefficient. Writes their gains in dB.
    void stepReduction (const SampleSnapshot& snapshot, double release, const double* overshoots,
                        const double* peakReductions, double* gainsDb) noexcept
    {
        if (snapshot.thresholdRise > 0.0)
            reductionState = std::max (0.0, reductionState - snapshot.thresholdRise);
        releaseCoefficient = release;
        const auto attack = snapshot.attackCoefficient;
        const auto pointSlope = snapshot.slope, makeup = snapshot.makeupDb, drive = snapshot.driveDb;
        auto state = reductionState;
        auto reduction = 0.0;
        for (auto j = 0; j < 4; ++j)
        {
            state = smoothedReduction (state, overshoots[j], attack, release);
            reduction = std::max (peakReductions[j], state * pointSlope);
            gainsDb[j] = makeup - reduction + drive;
        }
        reductionState = state;
        gainReduction = reduction;
        blockPeakReduction = std::max (blockPeakReduction, static_cast<float> (reduction));
    }

private:
    double reductionState = 0.0;   // smoothed overshoot, dB
    double activity = 0.0;         // 0 .. 1
    double releaseCoefficient = 0.0;
    double gainReduction = 0.0;    // dB, of the last 4x sample
    double peakEnvelopeDb = -200.0;
    double peakQuietBelow = 0.0;
    float blockPeakReduction = 0.0f;   // dB, since the block began
};
} // namespace vorl::engine
