// The product's hot stages, compiled four times, each into its own namespace: for baseline
// x86-64 (SSE2), with AVX2 and FMA, and with AVX-512 in eight lanes and again in four (its
// output stage); a file may include this more than once, into different namespaces. The stages' steps are those of StageSteps.inc,
// compiled for this form and run on its vectors with LaneMath; what this file adds is the loops
// around them. All do the same operations in the same order as the literal form, which runs the
// same steps on numbers; the AVX forms let the compiler fuse a double multiply and the add after it
// into one FMA, which rounds once instead of twice (single-precision sums stay unfused, see
// `unfused`). The transcendental functions are the inline vector functions of VectorMath.h.
//
// The models of the level hold run across models: every step runs over all lanes of the
// engine's structure of arrays. Points that share a detector compute it once, packed into as
// few lanes as there are distinct detectors.

#include "GainChain.h"
#include "KnobMapping.h"
#include "LevelHold.h"
#include "OutputStage.h"
#include "OversamplingFilters.h"
#include "SampleSnapshot.h"
#include "kernels/Kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "VectorMath.h"

namespace vorl::engine::VORL_FORM_NAMESPACE
{
constexpr int width = lanesPerVector;

// Single-precision vectors of the same size, for the makeup refresh.
using Floats = float __attribute__ ((vector_size (8 * lanesPerVector)));
inline Floats loadFloats (const float* p) noexcept
{
    Floats v;
    std::memcpy (&v, p, sizeof v);
    return v;
}
inline void storeFloats (float* p, Floats v) noexcept { std::memcpy (p, &v, sizeof v); }
// As many single-precision lanes as a vector of doubles has, for conversions to and from it.
using Singles = float __attribute__ ((vector_size (4 * lanesPerVector)));

// The value rounded as it stands. The AVX2 form lets the compiler fuse a multiply into the add
// that follows it; sums in single precision must still round like the literal form's, as a
// float's rounding error is 2^29 times a double's.
template <typename Value>
[[gnu::always_inline]] inline Value unfused (Value v) noexcept
{
    asm ("" : "+x" (v));
    return v;
}

// The stages' steps on this form's vectors: the names of ScalarMath, lane by lane.
struct LaneMath
{
    template <typename Yes, typename No>
    [[gnu::always_inline]] static Doubles choose (Bits mask, Yes&& yes, No&& no) noexcept
    {
        return VORL_FORM_NAMESPACE::select (mask, yes(), no());
    }
    [[gnu::always_inline]] static Doubles maxOf (Doubles a, Doubles b) noexcept { return VORL_FORM_NAMESPACE::maxOf (a, b); }
    [[gnu::always_inline]] static Floats maxOf (Floats a, Floats b) noexcept { return a > b ? a : b; }
    [[gnu::always_inline]] static Doubles minOf (Doubles a, Doubles b) noexcept { return VORL_FORM_NAMESPACE::minOf (a, b); }
    [[gnu::always_inline]] static bool anyLane (Bits mask) noexcept { return VORL_FORM_NAMESPACE::anyLane (mask); }
    [[gnu::always_inline]] static Doubles splat (double v) noexcept { return VORL_FORM_NAMESPACE::splat (v); }
    [[gnu::always_inline]] static Doubles squareRoot (Doubles v) noexcept { return VORL_FORM_NAMESPACE::squareRoot (v); }
    [[gnu::always_inline]] static Doubles exp (Doubles v) noexcept { return VORL_FORM_NAMESPACE::exp (v); }
    [[gnu::always_inline]] static Doubles expm1 (Doubles v) noexcept { return VORL_FORM_NAMESPACE::expm1 (v); }
    [[gnu::always_inline]] static Doubles log10 (Doubles v) noexcept { return VORL_FORM_NAMESPACE::log10 (v); }
    [[gnu::always_inline]] static Doubles tanh (Doubles v) noexcept { return VORL_FORM_NAMESPACE::tanh (v); }
    template <typename Value>
    [[gnu::always_inline]] static Value unfused (Value v) noexcept
    {
        return VORL_FORM_NAMESPACE::unfused (v);
    }
};

// The stages' steps, compiled for this form.
namespace steps
{
#include "StageSteps.inc"
} // namespace steps

inline void expLanes (const double* in, double* out) noexcept
{
    storeDoubles (out, exp (loadDoubles (in)));
}

// The first `count` (1 .. width) values as a vector, padded with `pad`. Built from scalars:
// these come from scalar stores, and a vector load of them would wait for the stores to drain.
inline Doubles gatherLanes (const double* v, int count, double pad) noexcept
{
#if VORL_FORM_LANES == 8
    return Doubles { v[0],
                     count > 1 ? v[1] : pad,
                     count > 2 ? v[2] : pad,
                     count > 3 ? v[3] : pad,
                     count > 4 ? v[4] : pad,
                     count > 5 ? v[5] : pad,
                     count > 6 ? v[6] : pad,
                     count > 7 ? v[7] : pad };
#elif VORL_FORM_LANES == 4
    return Doubles { v[0], count > 1 ? v[1] : pad, count > 2 ? v[2] : pad, count > 3 ? v[3] : pad };
#else
    return Doubles { v[0], count > 1 ? v[1] : pad };
#endif
}
inline void scatterLanes (Doubles value, double* v, int count) noexcept
{
    for (auto j = 0; j < count; ++j)
        v[j] = value[j];
}

// out[j] = f (in[j]) for j < count, in lane groups; a short tail is padded with 1. The lane
// functions given to it are always inlined: a call would spill every vector register.
template <typename Function>
inline void forLaneGroups (const double* in, double* out, int count, Function f) noexcept
{
    auto j = 0;
    for (; j + width <= count; j += width)
        storeDoubles (out + j, f (loadDoubles (in + j)));
    if (j < count)
        scatterLanes (f (gatherLanes (in + j, count - j, 1.0)), out + j, count - j);
}

inline void levelsDb (double* values, int count) noexcept
{
    forLaneGroups (values, values, count,
                   [] (Doubles v) __attribute__ ((always_inline)) { return steps::levelDb<LaneMath> (v); });
}

inline void linearGains (double* values, int count) noexcept
{
    forLaneGroups (values, values, count,
                   [] (Doubles v) __attribute__ ((always_inline)) { return steps::linearGain<LaneMath> (v); });
}

// The gain computer's release coefficients, a lane per base sample; a short tail is padded.
inline void releaseCoefficients (double* activities, const SampleSnapshot* snapshots, int count,
                                 double period, double stretchLog) noexcept
{
    // The coefficients of `here` base samples from j; padding lanes release in one second,
    // unstretched.
    const auto lanesFrom = [&] (int j, int here, Doubles activity) __attribute__ ((always_inline))
    {
        auto time = splat (1.0);
        Doubles growth {};
        for (auto i = 0; i < here; ++i)
        {
            time[i] = snapshots[j + i].releaseTime;
            growth[i] = snapshots[j + i].releaseGrowth;
        }
        return steps::releaseCoefficientFor<LaneMath> (activity, time, growth, period, stretchLog);
    };
    auto j = 0;
    for (; j + width <= count; j += width)
        storeDoubles (activities + j, lanesFrom (j, width, loadDoubles (activities + j)));
    if (j < count)
        scatterLanes (lanesFrom (j, count - j, gatherLanes (activities + j, count - j, 0.0)), activities + j, count - j);
}

inline Doubles saturationError (Doubles z) noexcept
{
    return steps::saturationError<LaneMath> (z);
}

inline void saturationErrors (double* values, int count) noexcept
{
    forLaneGroups (values, values, count, saturationError);
}

// Two huge finite samples overflow a float sum; only then add in double. The sums run in
// vectors and note whether any overflowed.
inline void channelMean (const float* left, const float* right, int count, double* mean) noexcept
{
    constexpr auto largest = static_cast<double> (std::numeric_limits<float>::max());
    Bits finite = ~Bits {};
    auto j = 0;
    for (; j + width <= count; j += width)
    {
        Singles l, r;
        std::memcpy (&l, left + j, sizeof l);
        std::memcpy (&r, right + j, sizeof r);
        const auto sum = __builtin_convertvector (l + r, Doubles);
        finite &= (sum <= largest) & (sum >= -largest);   // false for NaN too
        storeDoubles (mean + j, sum / 2.0);
    }
    const auto whole = j;
    const auto meanInDouble = [&] (int i)
    { return (static_cast<double> (left[i]) + static_cast<double> (right[i])) / 2.0; };
    for (; j < count; ++j)
    {
        const auto sum = left[j] + right[j];
        mean[j] = std::isfinite (sum) ? static_cast<double> (sum) / 2.0 : meanInDouble (j);
    }
    if (anyLane (~finite))
        for (j = 0; j < whole; ++j)
            if (! std::isfinite (left[j] + right[j]))
                mean[j] = meanInDouble (j);
}

// Lanes for the 14 models, a whole number of vectors.
constexpr int lanes = LevelHold::ModelLanes::count;
static_assert (lanes % width == 0);

// The models over every queued sample, stage by stage: each recursive stage runs through the
// samples in order, lanes side by side; the conversions between them (logarithms, gains,
// saturation) run over all samples at once, with nothing waiting on them in between. The
// extra point's lane runs only for samples that have the extra point; for the others its state
// is put back after each stage, as if it had not run. `holdExtra` is false when no sample needs
// that: every queued sample has the extra point, or there is none and its lane is idle.
// `interleave (false)` runs between iterations and `interleave (true)` after each stage: work of
// another stage that the caller fits into the models' loops (they know nothing of it).
template <bool holdExtra, typename Interleave>
inline void modelQueueHolding (const LevelHold::ModelWork& e, Interleave&& interleave) noexcept
{
    using Engine = LevelHold;
    constexpr auto extraLane = static_cast<std::size_t> (Engine::simPointCount - 1);
    auto& queue = e.queue;
    const auto n = static_cast<std::size_t> (queue.count);
    const auto& m = e.rates;
    const auto dt = 1.0 / e.sampleRate;
    auto& model = e.models;
    const auto& samples = queue.samples;

    std::int32_t extraSamples = 0;   // queued samples that have the extra point
    for (std::size_t k = 0; k < n; ++k)
        extraSamples += samples[k].extraValid ? 1 : 0;
    const auto anyExtra = extraSamples > 0;

    // One peak envelope serves every model.
    double peakDb[Engine::maxQueued];
    for (std::size_t k = 0; k < n; ++k)
    {
        GainComputer::followPeak (e.peak.db, e.peak.quietBelow, samples[k].x, m.peakRiseDb,
                            m.peakFallDb, m.peakFallFactor, m.peakFallFactorSafe);
        peakDb[k] = e.peak.db;
    }

    // Detectors: only the points that run their own, packed into as few lanes as there are.
    alignas (64) double meanSquare[lanes], slowAverage[lanes], timeScale[lanes];
    std::size_t owner[lanes];
    std::size_t detectors = 0, extraSlot = lanes;
    for (std::size_t j = 0; j <= extraLane; ++j)
        if (model.distinctDetector[j] && (j < extraLane || anyExtra))
        {
            if (j == extraLane)
                extraSlot = detectors;
            owner[detectors] = j;
            meanSquare[detectors] = model.meanSquare[j];
            slowAverage[detectors] = model.slowAverage[j];
            timeScale[detectors] = model.detectorTimeScale[j];
            ++detectors;
        }
    const auto detectorLanes = (detectors + width - 1) / width * width;
    for (auto d = detectors; d < detectorLanes; ++d)
    {
        meanSquare[d] = slowAverage[d] = 0.0;
        timeScale[d] = 1.0;
    }

    const auto averageStep = m.averageStep, averageScale = m.averageScale;
    alignas (64) double detected[Engine::maxQueued][lanes];
    for (std::size_t k = 0; k < n; ++k)
    {
        const auto x = samples[k].x;
        const auto keepExtra = extraSlot < lanes && ! samples[k].extraValid;
        const auto heldMeanSquare = keepExtra ? meanSquare[extraSlot] : 0.0;
        const auto heldSlowAverage = keepExtra ? slowAverage[extraSlot] : 0.0;
        const auto input = x * x * dt;
        for (std::size_t d = 0; d < detectorLanes; d += width)
        {
            auto ms = loadDoubles (meanSquare + d), average = loadDoubles (slowAverage + d);
            steps::detectorStep<LaneMath> (ms, average, [input] { return input; }, dt, loadDoubles (timeScale + d), averageStep, averageScale);
            storeDoubles (meanSquare + d, ms);
            storeDoubles (slowAverage + d, average);
            storeDoubles (detected[k] + d, steps::flooredMeanSquare<LaneMath> (ms));
        }
        if (keepExtra)
        {
            meanSquare[extraSlot] = heldMeanSquare;
            slowAverage[extraSlot] = heldSlowAverage;
        }
        interleave (false);   // nothing else overlaps the detectors' two divisions in a row
    }
    for (std::size_t d = 0; d < detectors; ++d)
    {
        model.meanSquare[owner[d]] = meanSquare[d];
        model.slowAverage[owner[d]] = slowAverage[d];
    }
    for (std::size_t k = 0; k < n; ++k)   // the levels in dB, in place
        for (std::size_t d = 0; d < detectorLanes; d += width)
            storeDoubles (detected[k] + d, steps::powerDb<LaneMath> (loadDoubles (detected[k] + d)));

    // Each lane's level from the detector it reads: its own, the point's before it, or for the
    // extra point without its own, the lower neighbour's. Gathered, not scattered, so that the
    // stages after read whole vectors that were written whole.
    std::size_t source[lanes] {};   // the padding lanes read detector 0
    for (std::size_t d = 0; d < detectors; ++d)
        source[owner[d]] = d;
    for (std::size_t j = 1; j < extraLane; ++j)
        if (! model.distinctDetector[j])
            source[j] = source[j - 1];
    alignas (64) double levels[Engine::maxQueued][lanes];
    for (std::size_t k = 0; k < n; ++k)
    {
        if (! model.distinctDetector[extraLane] || extraSlot == lanes)
            source[extraLane] = source[static_cast<std::size_t> (samples[k].lowerIndex)];
        for (std::size_t j = 0; j < lanes; ++j)
            levels[k][j] = detected[k][source[j]];
    }

    // The recursive stages below carry their states in registers through the queue, two lane
    // groups at a time with AVX (sixteen registers of four lanes; with AVX-512, all sixteen
    // lanes in two of thirty-two registers), one without (sixteen of two); the extra point's
    // lane keeps its state for samples without it.
    constexpr std::size_t groupsPerPass = VORL_FORM_LANES >= 4 ? 2 : 1;
    constexpr std::size_t pair = groupsPerPass * width;
    static_assert (lanes % pair == 0 && extraLane / width * width + width <= lanes);
    const auto extraGroup = extraLane / width * width;
    Bits extraOnly {};
    extraOnly[extraLane % width] = -1;
    const auto keepMask = [&] (std::size_t k, std::size_t offset)
    { return holdExtra && offset == extraGroup && ! samples[k].extraValid ? extraOnly : Bits {}; };
    // The kept state where the mask is set, else the next.
    const auto held = [] (Bits keep, Doubles kept, Doubles next)
    {
        if constexpr (holdExtra)
            return select (keep, kept, next);
        static_cast<void> (keep);
        static_cast<void> (kept);
        return next;
    };
    // One state lane's groups of the pass at g, into registers and back.
    const auto loadPass = [] (const Engine::ModelLanes::Lane& lane, std::size_t g, Doubles (&groups)[groupsPerPass])
    {
        for (std::size_t h = 0; h < groupsPerPass; ++h)
            groups[h] = loadDoubles (lane.data() + g + h * width);
    };
    const auto storePass = [] (Engine::ModelLanes::Lane& lane, std::size_t g, const Doubles (&groups)[groupsPerPass])
    {
        for (std::size_t h = 0; h < groupsPerPass; ++h)
            storeDoubles (lane.data() + g + h * width, groups[h]);
    };

    // Which lanes take an exact release factor at which sample: every 256 samples counted.
    std::uint32_t refreshLanes[Engine::maxQueued] {};   // bit j: lane j
    static_assert (lanes <= 32);
    // A count reaches 256 once in 256 samples; mostly the whole queue only adds to them.
    auto refreshDue = model.releaseRefreshCount[extraLane] + extraSamples >= 256;
    for (std::size_t j = 0; j < extraLane; ++j)
        refreshDue = refreshDue || model.releaseRefreshCount[j] + static_cast<std::int32_t> (n) >= 256;
    if (! refreshDue)
    {
        for (std::size_t j = 0; j < extraLane; ++j)
            model.releaseRefreshCount[j] += static_cast<std::int32_t> (n);
        model.releaseRefreshCount[extraLane] += extraSamples;
    }
    for (std::size_t k = 0; refreshDue && k < n; ++k)
    {
        const auto count = samples[k].extraValid ? extraLane + 1 : extraLane;
        for (std::size_t j = 0; j < count; ++j)
            if (++model.releaseRefreshCount[j] == 256)
            {
                model.releaseRefreshCount[j] = 0;
                refreshLanes[k] |= std::uint32_t { 1 } << j;
            }
    }

    // Overshoot, activity, the release factor, the reduction and the gain in dB.
    const auto rise = m.activityRise, fall = m.activityFall;
    const auto stretchLog = e.rates.releaseStretchLog;
    alignas (64) double gainDb[Engine::maxQueued][lanes], exponential[Engine::maxQueued][lanes];
    for (std::size_t g = 0; g < lanes; g += pair)
    {
        Doubles activity[groupsPerPass], factor[groupsPerPass], reduction[groupsPerPass];
        loadPass (model.activity, g, activity);
        loadPass (model.releaseFactor, g, factor);
        loadPass (model.reductionState, g, reduction);
        for (std::size_t k = 0; k < n; ++k)
        {
            for (std::size_t h = 0; h < groupsPerPass; ++h)
            {
                const auto o = g + h * width;
                const auto keep = keepMask (k, o);
                const auto threshold = loadDoubles (model.thresholdDb.data() + o);
                const auto growth = loadDoubles (model.releaseGrowth.data() + o);

                const auto overshoot = steps::overshootOf<LaneMath> (loadDoubles (levels[k] + o), threshold);
                const auto before = activity[h];
                const auto after = steps::activityAfter<LaneMath> (before, overshoot, rise, fall);
                activity[h] = held (keep, before, after);
                factor[h] = held (keep, factor[h], steps::releaseFactorAfter (factor[h], before, after, growth, stretchLog));
                if (refreshDue && refreshLanes[k] != 0)
                    for (std::size_t i = 0; i < width; ++i)
                        if ((refreshLanes[k] >> (o + i) & 1u) != 0)
                            factor[h][i] = steps::exactReleaseFactor<ScalarMath> (activity[h][i], growth[i], stretchLog);

                const auto r = reduction[h];
                const auto next = steps::smoothedReduction<LaneMath> (r, overshoot, loadDoubles (model.attackCoefficient.data() + o),
                                                                      loadDoubles (model.releaseStep.data() + o), factor[h]);
                reduction[h] = held (keep, r, next);
                const auto peakReduction = steps::peakReductionOf<LaneMath> (peakDb[k], threshold);
                const auto db = loadDoubles (queue.totalMakeupDb[k].data() + o)
                                - steps::gainReductionOf<LaneMath> (next, loadDoubles (model.slope.data() + o), peakReduction);
                storeDoubles (gainDb[k] + o, db);
                storeDoubles (exponential[k] + o, db * decibels::gainPerDb);
            }
            interleave (false);
        }
        storePass (model.activity, g, activity);
        storePass (model.releaseFactor, g, factor);
        storePass (model.reductionState, g, reduction);
    }
    interleave (true);
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t j = 0; j < lanes; j += width)
            expLanes (exponential[k] + j, exponential[k] + j);

    // The linear gain where the gain changed, the rails and the flux.
    const auto fluxGain = m.fluxGain, fluxInverse = m.fluxInverse, leak = m.fluxLeak;
    alignas (64) double railed[Engine::maxQueued][lanes], fluxes[Engine::maxQueued][lanes];
    for (std::size_t g = 0; g < lanes; g += pair)
    {
        Doubles lastDb[groupsPerPass], gain[groupsPerPass], flux[groupsPerPass];
        loadPass (model.lastGainDb, g, lastDb);
        loadPass (model.gainLinear, g, gain);
        loadPass (model.fluxState, g, flux);
        for (std::size_t k = 0; k < n; ++k)
        {
            for (std::size_t h = 0; h < groupsPerPass; ++h)
            {
                const auto o = g + h * width;
                const auto keep = keepMask (k, o);
                const auto db = loadDoubles (gainDb[k] + o);
                auto newGain = gain[h], newDb = lastDb[h];
                steps::gainWhereChanged<LaneMath> (db, newDb, newGain, [&] { return loadDoubles (exponential[k] + o); });

                const auto r = steps::railed<LaneMath> (samples[k].x * newGain);
                storeDoubles (railed[k] + o, r);
                const auto f = steps::fluxAfter (r, flux[h], fluxGain, leak);
                storeDoubles (fluxes[k] + o, f);

                gain[h] = held (keep, gain[h], newGain);
                lastDb[h] = held (keep, lastDb[h], newDb);
                flux[h] = held (keep, flux[h], f);
            }
            interleave (false);
        }
        storePass (model.lastGainDb, g, lastDb);
        storePass (model.gainLinear, g, gain);
        storePass (model.fluxState, g, flux);
    }
    interleave (true);
    alignas (64) double tanhs[Engine::maxQueued][lanes];
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t j = 0; j < lanes; j += width)
            storeDoubles (tanhs[k] + j, steps::tanhWhereNeeded<LaneMath> (loadDoubles (fluxes[k] + j)));

    // Saturation error, output and its K-weighted power.
    // The K-weighting's coefficients as whole vectors in memory, where the arithmetic can read
    // them as they are instead of broadcasting each at every use.
    Doubles kw[std::tuple_size_v<std::decay_t<decltype (e.kWeighting)>>];
    for (std::size_t i = 0; i < std::size (kw); ++i)
        kw[i] = splat (e.kWeighting[i]);
    for (std::size_t g = 0; g < lanes; g += pair)
    {
        Doubles previous[groupsPerPass], s0[groupsPerPass], s1[groupsPerPass], s2[groupsPerPass], s3[groupsPerPass];
        loadPass (model.previousSaturation, g, previous);
        loadPass (model.weightingState[0], g, s0);
        loadPass (model.weightingState[1], g, s1);
        loadPass (model.weightingState[2], g, s2);
        loadPass (model.weightingState[3], g, s3);
        for (std::size_t k = 0; k < n; ++k)
        {
            for (std::size_t h = 0; h < groupsPerPass; ++h)
            {
                const auto o = g + h * width;
                const auto keep = keepMask (k, o);
                const auto error
                    = steps::saturationErrorFrom<LaneMath> (loadDoubles (fluxes[k] + o), loadDoubles (tanhs[k] + o));
                const auto scaled = steps::restored (error, previous[h], loadDoubles (railed[k] + o), leak, fluxInverse)
                                    * loadDoubles (model.outputTrim.data() + o);
                const auto u = roundedToFloat (scaled);

                const Doubles weighting[4] { s0[h], s1[h], s2[h], s3[h] };
                Doubles next[4];
                const auto power = steps::kWeightedPower (u, weighting, next, kw);
                previous[h] = held (keep, previous[h], error);
                s0[h] = held (keep, s0[h], next[0]);
                s1[h] = held (keep, s1[h], next[1]);
                s2[h] = held (keep, s2[h], next[2]);
                s3[h] = held (keep, s3[h], next[3]);
                storeDoubles (queue.powers[k].data() + o, power);
            }
            interleave (false);
        }
        storePass (model.previousSaturation, g, previous);
        storePass (model.weightingState[0], g, s0);
        storePass (model.weightingState[1], g, s1);
        storePass (model.weightingState[2], g, s2);
        storePass (model.weightingState[3], g, s3);
    }
    interleave (true);
}

inline void modelQueue (const LevelHold::ModelWork& e, GainChain& chain) noexcept
{
    const auto& queue = e.queue;
    auto hold = false;
    if (e.extraKnob >= 0.0f)
        for (auto k = 0; k < queue.count; ++k)
            hold = hold || ! queue.samples[static_cast<std::size_t> (k)].extraValid;
    // The detector's and the gain computer's serial chains step between the models' iterations,
    // beside the models' long divisions; after each stage the levels detected so far are
    // converted in vectors.
    const auto stepChains = [&chain] (bool stageDone) __attribute__ ((always_inline))
    {
        if (stageDone)
            chain.convertDetected (levelsDb, releaseCoefficients, width);
        else
            chain.advance();
    };
    if (hold)
        modelQueueHolding<true> (e, stepChains);
    else
        modelQueueHolding<false> (e, stepChains);
}

// The half-band filters in polyphase form, blocked: each block of outputs keeps its sums in
// registers over all taps instead of going back to memory after each tap. Each output still
// sums its products in increasing tap order, from 0.
template <std::size_t vectors>
inline void firBlock (const double* coefficients, int m, const double* x, double* sums) noexcept
{
    Doubles sum[vectors] {};
#pragma GCC unroll 4
    for (auto i = 0; i < m; ++i)
    {
        const auto c = splat (coefficients[i]);
        for (std::size_t v = 0; v < vectors; ++v)
            sum[v] += c * loadDoubles (x + v * width - i);
    }
    for (std::size_t v = 0; v < vectors; ++v)
        storeDoubles (sums + v * width, sum[v]);
}

// sums[k] = the sum over i < m of coefficients[i] * x[k - i], for k < count. The input and its
// history are widened once, not once per tap.
inline void firSums (const double* coefficients, int m, const float* x, int count, double* sums) noexcept
{
    constexpr auto longestInput = oversampling::stageACentre + 2 * GainChain::maxSubBlock;
    alignas (64) double widened[longestInput];
    const auto history = m - 1;
    for (auto k = -history; k < count; ++k)
        widened[k + history] = static_cast<double> (x[k]);
    const auto* input = widened + history;

    constexpr auto block = 4 * width;   // four vectors of sums
    auto k = 0;
    for (; k + block <= count; k += block)
        firBlock<4> (coefficients, m, input + k, sums + k);
    for (; k + width <= count; k += width)
        firBlock<1> (coefficients, m, input + k, sums + k);
    for (; k < count; ++k)
    {
        auto sum = 0.0;
        for (auto i = 0; i < m; ++i)
            sum += coefficients[i] * input[k - i];
        sums[k] = sum;
    }
}

inline void interpolate2x (const double* coefficients, int N, const float* input, int count, double* accumulator,
                           float* output) noexcept
{
    steps::interpolate2x (firSums, coefficients, N, input, count, accumulator, output);
}

inline void decimate2x (const double* coefficients, int N, const float* even, const float* odd, int count,
                        double* accumulator, float* output) noexcept
{
    steps::decimate2x (firSums, coefficients, N, even, odd, count, accumulator, output);
}

#if VORL_FORM_LANES != 8
// Eight lanes do not serve the output stage, whose flux recursion takes each lane out of the
// vector in turn: the AVX-512 form takes it from a four-lane copy of these kernels.
// Rails over the sub-block, the flux recursion, the saturation error in lanes, and the output
// placed two 4x samples late into the decimator's phase inputs.
// The flux stays in registers and a local array: the chain's flux buffer is the literal form's.
inline void outputStage (const float* channel, const double* gains, int count, const SampleSnapshot* snapshots,
                         const RateConstants& rates, ChannelFilterState& state, double* rails, double* /* flux */,
                         float* evenOut, float* oddOut) noexcept
{
    const auto fluxGain = rates.fluxGain, leak = rates.fluxLeak, inverse = rates.fluxInverse;

    // The rails in lanes and the flux integrator in one loop: the integrator is a chain of one
    // multiply and one add per sample, the rails mostly the divider's work, so they overlap.
    // errors[0] is the previous sub-block's last error; the fluxes go in after it.
    alignas (64) double errors[GainChain::maxOversampled + 1];
    errors[0] = state.previousSaturation;
    auto* flux = errors + 1;
    auto fluxState = state.fluxState;
    for (auto j = 0; j < count; j += width)   // count is 4n
    {
        Doubles x;
        for (auto i = 0; i < width; ++i)
            x[i] = static_cast<double> (channel[j + i]);
        const auto r = steps::railed<LaneMath> (x * loadDoubles (gains + j));
        storeDoubles (rails + j, r);
        for (auto i = 0; i < width; ++i)
        {
            fluxState = steps::fluxAfter (r[i], fluxState, fluxGain, leak);
            flux[j + i] = fluxState;
        }
    }
    state.fluxState = fluxState;

    saturationErrors (flux, count);
    state.previousSaturation = errors[count];

    // The output, two 4x samples late: each lane group's pairs go to the decimator's phase
    // inputs one place on, and the sub-block's last pair waits for the next one.
    const auto outputAt = [&] (int j) __attribute__ ((always_inline))
    {
        const auto output
            = steps::restored (loadDoubles (errors + j + 1), loadDoubles (errors + j), loadDoubles (rails + j), leak, inverse)
              * snapshots[j / 4].outputTrim;
        return __builtin_convertvector (output, Singles);
    };
    evenOut[0] = state.carriedOutput[0];
    oddOut[0] = state.carriedOutput[1];
    const auto last = count - width;   // count is 4n: whole lane groups of one base sample
    for (auto j = 0; j < last; j += width)
    {
        const auto single = outputAt (j);
        const auto place = j / 2 + 1;
#if VORL_FORM_LANES == 4
        const auto evens = __builtin_shufflevector (single, single, 0, 2);
        const auto odds = __builtin_shufflevector (single, single, 1, 3);
        std::memcpy (evenOut + place, &evens, sizeof evens);
        std::memcpy (oddOut + place, &odds, sizeof odds);
#else
        evenOut[place] = single[0];
        oddOut[place] = single[1];
#endif
    }
    const auto single = outputAt (last);
    for (auto i = 0; i + 2 < width; i += 2)
    {
        evenOut[(last + i) / 2 + 1] = single[i];
        oddOut[(last + i) / 2 + 1] = single[i + 1];
    }
    state.carriedOutput[0] = single[width - 2];
    state.carriedOutput[1] = single[width - 1];
}
#endif

// The points side by side in registers through the queue: whole vectors, then the rest one
// by one.
inline void smoothPointPowers (const LevelHold::ModelWork& e, const double* c1, const double* c2, double* lower,
                               double* upper) noexcept
{
    constexpr auto points = LevelHold::tablePointCount;
    // With eight lanes the points past the whole vectors take one more, whose lanes beyond the
    // table points (the extra point's and the padding) keep their values.
    constexpr auto whole = points / width;
    constexpr auto blended = VORL_FORM_LANES == 8 && points % width != 0;
    constexpr auto vectors = whole + (blended ? 1 : 0);
    static_assert (vectors * width <= LevelHold::ModelLanes::count);
    Bits beyond {};
    for (auto i = 0; i < width; ++i)
        beyond[i] = whole * width + i >= points ? -1 : 0;
    const auto& queue = e.queue;
    auto* power = e.models.outputPower.data();
    auto* powerSlow = e.models.outputPowerSlow.data();
    Doubles first[vectors], second[vectors];
    for (auto v = 0; v < vectors; ++v)
    {
        first[v] = loadDoubles (power + v * width);
        second[v] = loadDoubles (powerSlow + v * width);
    }
    alignas (64) double reading[std::max (points, vectors * width)];   // the second stages after the sample
    std::copy_n (powerSlow, points, reading);
    for (std::size_t k = 0; k < static_cast<std::size_t> (queue.count); ++k)
    {
        const auto& sample = queue.samples[k];
        if (sample.active)
        {
            const auto* out = queue.powers[k].data();
            const auto* shiftPower = queue.makeupShiftPower[k].data();
            for (auto v = 0; v < vectors; ++v)
            {
                const auto o = v * width;
                const auto nextFirst = steps::onePoleAfter (first[v], loadDoubles (out + o) * loadDoubles (shiftPower + o), c1[k]);
                const auto nextSecond = steps::onePoleAfter (second[v], nextFirst, c2[k]);
                const auto keep = blended && v == whole ? beyond : Bits {};
                first[v] = select (keep, first[v], nextFirst);
                second[v] = select (keep, second[v], nextSecond);
                storeDoubles (reading + o, second[v]);
            }
            for (auto r = vectors * width; r < points; ++r)
            {
                power[r] = steps::onePoleAfter (power[r], out[r] * shiftPower[r], c1[k]);
                powerSlow[r] = steps::onePoleAfter (powerSlow[r], power[r], c2[k]);
                reading[r] = powerSlow[r];
            }
        }
        lower[k] = reading[sample.lowerIndex];
        upper[k] = reading[sample.lowerIndex + 1];
    }
    for (auto v = 0; v < vectors; ++v)
    {
        storeDoubles (power + v * width, first[v]);
        storeDoubles (powerSlow + v * width, second[v]);
    }
}

inline void powersDb (double* values, int count) noexcept
{
    forLaneGroups (values, values, count,
                   [] (Doubles v) __attribute__ ((always_inline)) { return steps::powerDb<LaneMath> (v); });
}

// The points' makeup for a new part level: the settings and every row's correction at each
// point's column are in lanes, so the table lookup is two lanes and a blend.
inline void refreshMakeup (const LevelHold::ModelWork& e, float level, std::int32_t row, float rowFraction, int count) noexcept
{
    const auto& model = e.models;
    const auto* lower = model.columnCorrection[static_cast<std::size_t> (row)].data();
    const auto* upper = model.columnCorrection[static_cast<std::size_t> (row) + 1].data();
    const auto* threshold = model.refreshThresholdDb.data();
    const auto* slope = model.refreshSlope.data();
    const auto* drive = model.refreshDriveDb.data();
    alignas (64) float totals[lanes];
    constexpr auto floatsPerVector = 2 * width;
    static_assert (lanes % floatsPerVector == 0);
    for (auto j = 0; j < lanes; j += floatsPerVector)
    {
        const auto correction = steps::correctionBetween<LaneMath> (loadFloats (lower + j), loadFloats (upper + j), rowFraction);
        const auto makeup
            = steps::makeupDbFor<LaneMath> (level, loadFloats (threshold + j), loadFloats (slope + j), correction);
        storeFloats (totals + j, makeup + loadFloats (drive + j));
    }

    // Every lane at once, in place (an idle extra lane is rewritten when its point is built);
    // the points' own totals take the first `count`.
    auto& out = e.models;
    for (auto j = 0; j < lanes; j += width)
    {
        const auto lane = static_cast<std::size_t> (j);
        Doubles total;
        for (auto i = 0; i < width; ++i)
            total[i] = static_cast<double> (totals[j + i]);
        const auto shift = steps::makeupShiftAfter (loadDoubles (out.makeupShiftDb.data() + lane), total,
                                                    loadDoubles (out.totalMakeupDb.data() + lane));
        storeDoubles (out.totalMakeupDb.data() + lane, total);
        storeDoubles (out.makeupShiftDb.data() + lane, shift);
        storeDoubles (out.makeupShiftPower.data() + lane, steps::makeupShiftPower<LaneMath> (shift));
    }
    constexpr auto table = static_cast<std::size_t> (LevelHold::tablePointCount);
    const auto points = static_cast<std::size_t> (count);
    if (points >= table)   // the usual count: a loop of constant length, unrolled
        for (std::size_t j = 0; j < table; ++j)
            e.points[j].totalMakeupDb = out.totalMakeupDb[j];
    for (auto j = points >= table ? table : 0; j < points; ++j)
        e.points[j].totalMakeupDb = out.totalMakeupDb[j];
}

// The table of this form, with the output stage given.
constexpr Kernels makeKernelTable (decltype (Kernels::outputStage) output) noexcept
{
    return { VORL_FORM_NAME, LevelHold::maxQueued, modelQueue, levelsDb, linearGains, saturationErrors,
             channelMean, smoothPointPowers, powersDb, releaseCoefficients, refreshMakeup, output, interpolate2x,
             decimate2x };
}
#if VORL_FORM_LANES != 8
inline constexpr Kernels kernelTable = makeKernelTable (outputStage);
#endif
} // namespace vorl::engine::VORL_FORM_NAMESPACE

#undef VORL_FORM_LANES
#undef VORL_FORM_NAME
#undef VORL_FORM_NAMESPACE
