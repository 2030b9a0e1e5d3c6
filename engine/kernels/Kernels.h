#pragma once

#include "LevelHold.h"

#include <cstdint>

namespace vorl::engine
{
struct GainChain;
struct SampleSnapshot;
struct ChannelFilterState;
struct RateConstants;

// The hot stages behind one table: the models of the level hold evaluated across models,
// and the transcendental conversions of the 4x stages over a whole sub-block. The product
// has a baseline x86-64 form, an AVX2/FMA form and an AVX-512 form of the same arithmetic (the
// latter two with their multiply-adds fused, the AVX-512 one eight lanes wide), picked at
// construction from what the processor offers; the tests swap in the literal scalar form.
// In-place conversions take any count.
struct Kernels
{
    const char* name;
    // Samples the level hold queues before its models run over them (at most maxQueued).
    int levelHoldBatch;
    // Advances the models over the queued samples and writes their powers; the chain's detector
    // and gain computer step in between.
    void (*modelQueue) (const LevelHold::ModelWork&, GainChain& chain) noexcept;
    void (*levelsDb) (double* meanSquares, int count) noexcept;   // 10 log10 (max (1e-20, v))
    void (*linearGains) (double* gainsDb, int count) noexcept;    // 10^(v/20)
    void (*saturationErrors) (double* flux, int count) noexcept;  // tanh (z) - z
    // The detector's signal from two channels: (left + right) / 2, the sum in single
    // precision unless it overflows there, then in double.
    void (*channelMean) (const float* left, const float* right, int count, double* mean) noexcept;
    // The table points' smoothed output powers, stepped through the queued samples that are
    // active with each one's coefficients c1 and c2; lower and upper get each sample's
    // reading of its two neighbours' second stage after it.
    void (*smoothPointPowers) (const LevelHold::ModelWork&, const double* c1, const double* c2, double* lower,
                               double* upper) noexcept;
    // 10 log10 (v), no floor: the callers take logarithms of positive powers only.
    void (*powersDb) (double* powers, int count) noexcept;
    // The gain computer's release coefficients of `count` base samples, in place from the
    // activity at each one's start (see releaseCoefficientFor).
    void (*releaseCoefficients) (double* activities, const SampleSnapshot* snapshots, int count, double period,
                                 double stretchLog) noexcept;
    // The makeup refresh of the first `count` points for a part level on table row `row`:
    // the points' totalMakeupDb, and the lanes' totalMakeupDb, makeupShiftDb and makeupShiftPower.
    void (*refreshMakeup) (const LevelHold::ModelWork&, float level, std::int32_t row, float rowFraction,
                           int count) noexcept;
    // The output stage of one channel over count 4x samples (its state in `state`, the gains
    // linear, the trim from each sample's snapshot, the flux constants from `rates`, the rails'
    // output and the flux into `rails` and `flux`), its output two 4x samples late into
    // decimator B's even and odd inputs; then the half-band filters.
    void (*outputStage) (const float* channel, const double* gains, int count, const SampleSnapshot* snapshots,
                         const RateConstants& rates, ChannelFilterState& state, double* rails, double* flux,
                         float* evenOut, float* oddOut) noexcept;
    void (*interpolate2x) (const double* coefficients, int N, const float* input, int count, double* accumulator,
                           float* output) noexcept;
    void (*decimate2x) (const double* coefficients, int N, const float* even, const float* odd, int count,
                        double* accumulator, float* output) noexcept;
};

// The forms this build has; a form the processor cannot run gives the next narrower one.
const Kernels& baselineKernels() noexcept;
const Kernels& avx2Kernels() noexcept;     // baselineKernels() where AVX2 or FMA is missing
const Kernels& avx512Kernels() noexcept;   // avx2Kernels() where AVX-512F, DQ or VL is missing
bool hasAvx2() noexcept;
bool hasAvx512() noexcept;   // AVX-512F, DQ and VL, and AVX2 and FMA
// The widest form the processor runs.
inline const Kernels& productKernels() noexcept
{
    return hasAvx512() ? avx512Kernels() : avx2Kernels();
}
} // namespace vorl::engine
