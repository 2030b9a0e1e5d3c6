/*
 * Checks the half-band filters behind the 2x rate changes in two steps: first the designed taps by
 * themselves, then the interpolator and decimator that run on them. The design tests use lengths
 * 83 and 23, both with an odd centre index, so the even-indexed taps lie at odd distances from the
 * centre. StagePair relies on that when it packs the coefficients, then sends a signal through
 * interpolation, a split into even and odd samples, and decimation. The literal functions, the
 * baseline kernels and, where the processor allows, the AVX2 kernels get the same impulse and
 * constant inputs.
 */
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace vorl::engine;

namespace
{
template <std::size_t N>
std::array<double, N> design()
{
    std::array<double, N> taps {};
    oversampling::designHalfBand (static_cast<int> (N), taps.data());
    return taps;
}

// The zeros are compared exactly because StagePair keeps only even-indexed taps: with 83 taps it
// drops index 43, two away from the centre at 41, so anything left there would be lost.
template <std::size_t size>
void expectHalfBandShape (const std::array<double, size>& h)
{
    constexpr auto N = static_cast<int> (size);
    constexpr auto centre = (N - 1) / 2;
    EXPECT_EQ (h[centre], 0.5);
    auto oddSum = 0.0;
    for (auto i = 0; i < N; ++i)
    {
        const auto k = i - centre;
        EXPECT_NEAR (h[static_cast<std::size_t> (i)], h[static_cast<std::size_t> (N - 1 - i)], 1e-15) << "tap " << i;
        if (k != 0 && k % 2 == 0)
        {
            EXPECT_EQ (h[static_cast<std::size_t> (i)], 0.0) << "tap " << i;
        }
        if (k % 2 != 0)
            oddSum += h[static_cast<std::size_t> (i)];
    }
    // The centre tap supplies the other 0.5, so the whole filter sums to 1 at DC.
    EXPECT_NEAR (oddSum, 0.5, 1e-15);
}
} // namespace

TEST (HalfBandDesign, TapsAreSymmetricHalfBandWithUnitDcGain)
{
    const auto a = design<83>();
    const auto b = design<23>();
    expectHalfBandShape (a);
    expectHalfBandShape (b);

    // The taps beside the centre come close to the ideal half-band value 1/pi, about 0.3183. The
    // end taps differ in sign because sin(pi k / 2) / (pi k) is positive at distance 41 and
    // negative at distance 11.
    EXPECT_NEAR (a[40], 0.3175, 5e-4);
    EXPECT_NEAR (b[10], 0.3073, 5e-4);
    EXPECT_NEAR (a[0], 7.1e-6, 0.1e-6);
    EXPECT_NEAR (b[0], -2.6e-5, 0.1e-5);
}

TEST (HalfBandDesign, ResponseIsOneHalfAtAQuarterOfItsRate)
{
    for (const auto& taps : { std::vector<double> (83), std::vector<double> (23) })
    {
        auto h = taps;
        const auto n = static_cast<int> (h.size());
        oversampling::designHalfBand (n, h.data());
        auto re = 0.0, im = 0.0, dc = 0.0;
        for (auto i = 0; i < n; ++i)
        {
            // A quarter of the rate is pi / 2 radians per sample. There cos(pi k / 2) is 0 for odd
            // distances k, so only the centre tap's 0.5 remains; hypot removes the phase of the
            // centre delay.
            const auto w = 3.14159265358979323846 / 2.0 * i;
            re += h[static_cast<std::size_t> (i)] * std::cos (w);
            im -= h[static_cast<std::size_t> (i)] * std::sin (w);
            dc += h[static_cast<std::size_t> (i)];
        }
        EXPECT_NEAR (std::hypot (re, im), 0.5, 1e-12) << n << " taps";
        EXPECT_NEAR (dc, 1.0, 1e-14) << n << " taps";
    }
}

namespace
{
// A form of the filters: the literal one, or a kernel table's.
struct Filters
{
    const char* name;
    decltype (&oversampling::interpolate2x) interpolate;
    decltype (&oversampling::decimate2x) decimate;
};

const Filters literalFilters { "literal", oversampling::interpolate2x, oversampling::decimate2x };

Filters kernelFilters (const Kernels& kernels)
{
    return { kernels.name, kernels.interpolate2x, kernels.decimate2x };
}

// One stage's interpolator straight into its decimator, with nothing between, in sub-blocks
// of 64 as the chain runs them (the histories lie before each sub-block in the same arrays).
struct StagePair
{
    int taps;
    int centre() const { return (taps - 1) / 2; }
    std::vector<double> coefficients;
    Filters filters;

    explicit StagePair (int n, const Filters& form) : taps (n), filters (form)
    {
        std::vector<double> h (static_cast<std::size_t> (n));
        oversampling::designHalfBand (n, h.data());
        // Packs 42 of 83 taps, or 12 of 23. The centre's 0.5 has an odd index and is not in the
        // list.
        for (auto i = 0; i < n; i += 2)
            coefficients.push_back (h[static_cast<std::size_t> (i)]);
    }

    std::vector<float> run (const std::vector<float>& input) const
    {
        constexpr auto block = SignalChain::maxSubBlock;
        const auto c = centre();
        // For 83 taps the centre tap of output k reaches back to doubled-rate sample 2k - 41,
        // which is odd sample k - 21, hence (41 + 1) / 2.
        const auto oddDelay = (c + 1) / 2;
        const auto count = static_cast<int> (input.size());
        // The c leading zeros are the silent history that the first sub-block looks back into.
        std::vector<float> x (static_cast<std::size_t> (c + count), 0.0f);
        std::copy (input.begin(), input.end(), x.begin() + c);
        std::vector<float> up (static_cast<std::size_t> (2 * count));
        std::vector<double> acc (static_cast<std::size_t> (2 * block));
        for (auto offset = 0; offset < count; offset += block)
            filters.interpolate (coefficients.data(), taps, x.data() + c + offset, std::min (block, count - offset),
                                 acc.data(), up.data() + 2 * offset);

        std::vector<float> even (static_cast<std::size_t> (c + count), 0.0f), odd (static_cast<std::size_t> (oddDelay + count), 0.0f);
        for (auto k = 0; k < count; ++k)
        {
            even[static_cast<std::size_t> (c + k)] = up[static_cast<std::size_t> (2 * k)];
            odd[static_cast<std::size_t> (oddDelay + k)] = up[static_cast<std::size_t> (2 * k + 1)];
        }
        std::vector<float> out (static_cast<std::size_t> (count));
        for (auto offset = 0; offset < count; offset += block)
            filters.decimate (coefficients.data(), taps, even.data() + c + offset, odd.data() + oddDelay + offset,
                              std::min (block, count - offset), acc.data(), out.data() + offset);
        return out;
    }
};

void expectStagePairsDelayAndPassDc (const Filters& form)
{
    const StagePair a (83, form);
    std::vector<float> impulse (200, 0.0f);
    impulse[0] = 1.0f;
    const auto out = a.run (impulse);
    const auto peak = std::max_element (out.begin(), out.end(), [] (float x, float y) { return std::abs (x) < std::abs (y); });
    // Each filter delays by its centre, 41 samples at the doubled rate; the two together make 82,
    // which is 41 at the input rate.
    EXPECT_EQ (peak - out.begin(), 41);

    for (const auto taps : { 83, 23 })
    {
        const auto dc = StagePair (taps, form).run (std::vector<float> (300, 1.0f));
        EXPECT_NEAR (dc.back(), 1.0f, 1e-6f) << taps << " taps";
    }
}
} // namespace

// The same cases for each form of the filters: the literal one and the kernels' the chain runs.
TEST (Oversampling, StageAPairDelaysAnImpulseBy41AndPassesDc)
{
    expectStagePairsDelayAndPassDc (literalFilters);
    expectStagePairsDelayAndPassDc (kernelFilters (baselineKernels()));
}

TEST (Oversampling, Avx2StageAPairDelaysAnImpulseBy41AndPassesDc)
{
    // The skip returns from the test before any AVX2 kernel runs, since those instructions would
    // fault on a processor without them.
    if (! hasAvx2())
        GTEST_SKIP() << "no AVX2 and FMA on this processor";
    expectStagePairsDelayAndPassDc (kernelFilters (avx2Kernels()));
}
