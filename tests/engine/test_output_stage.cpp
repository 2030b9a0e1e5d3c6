#include "GainChain.h"
#include "LiteralKernels.h"
#include "OversamplingFilters.h"
#include "RateConstants.h"
#include "kernels/Kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace vorl::engine;

namespace
{
constexpr double pi = 3.141592653589793;

constexpr double rail = 2.8299999237060547;   // 2.83 in single precision

double railed (double y)
{
    return y / std::pow (1.0 + std::pow (y / rail, 4.0), 0.25);
}

// The input amplitude that leaves the rails at amplitude a.
double beforeRails (double a)
{
    return a / std::pow (1.0 - std::pow (a / rail, 4.0), 0.25);
}

// Runs one channel of 4x samples through the output stage of `form` in pieces of `count`
// samples, as the sub-block chain calls it, from a fresh channel state; collects the decimator
// input sequence (even, odd, even, ...), the rail output and the flux at the end of every piece.
struct StageRun
{
    std::vector<float> sequence;
    std::vector<double> rails;
    std::vector<double> flux;
};

StageRun runStage (const Kernels& form, const std::vector<float>& x, double gain, double trim, int count)
{
    const auto rates = RateConstants::forPeriod (1.0 / 192000.0);   // 48 kHz, 4x
    std::array<SampleSnapshot, GainChain::maxSubBlock> snapshots {};
    std::array<double, GainChain::maxOversampled> rails {}, flux {};
    for (auto& s : snapshots)
        s.outputTrim = trim;
    std::vector<double> gains (static_cast<std::size_t> (count), gain);
    std::vector<float> even (static_cast<std::size_t> (count / 2)), odd (static_cast<std::size_t> (count / 2));
    StageRun run;
    ChannelFilterState state {};
    for (std::size_t offset = 0; offset + static_cast<std::size_t> (count) <= x.size(); offset += static_cast<std::size_t> (count))
    {
        form.outputStage (x.data() + offset, gains.data(), count, snapshots.data(), rates, state, rails.data(), flux.data(),
                          even.data(), odd.data());
        for (std::size_t k = 0; k < even.size(); ++k)
        {
            run.sequence.push_back (even[k]);
            run.sequence.push_back (odd[k]);
        }
        run.rails.insert (run.rails.end(), rails.begin(), rails.begin() + count);
        run.flux.push_back (state.fluxState);
    }
    return run;
}

// The product's form and the literal one, from the same cases.
class OutputStageForms : public ::testing::TestWithParam<bool>
{
protected:
    static const Kernels& form()
    {
        return GetParam() ? literalKernels() : productKernels();
    }
};

// A cosine: its integral starts without an offset.
std::vector<float> tone (double amplitude, double frequency, double rate, std::size_t length)
{
    std::vector<float> x (length);
    for (std::size_t i = 0; i < length; ++i)
        x[i] = static_cast<float> (amplitude * std::cos (2.0 * pi * frequency * static_cast<double> (i) / rate));
    return x;
}

// Magnitude of harmonic h of frequency f over the last `periods` whole periods of x.
double harmonic (const std::vector<float>& x, double f, int h, double rate, int periods)
{
    const auto length = static_cast<std::size_t> (std::lround (periods * rate / f));
    std::complex<double> sum;
    for (std::size_t i = x.size() - length; i < x.size(); ++i)
        sum += static_cast<double> (x[i]) * std::polar (1.0, -2.0 * pi * h * f * static_cast<double> (i) / rate);
    return 2.0 * std::abs (sum) / static_cast<double> (length);
}
} // namespace

INSTANTIATE_TEST_SUITE_P (Forms, OutputStageForms, ::testing::Bool(),
                          [] (const testing::TestParamInfo<bool>& form) { return form.param ? "literal" : "product"; });

TEST_P (OutputStageForms, RailsBoundTheSignal)
{
    const struct
    {
        float input;
        double gain;
    } cases[] = { { 10.0f, 1.0 }, { -10.0f, 1.0 }, { 1.0f, 10.0 }, { 3.0e38f, 1e5 }, { 0.001f, 1.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.input << " x " << c.gain);
        const std::vector<float> x (256, c.input);
        const auto run = runStage (form(), x, c.gain, 1.0, 256);
        const auto y = static_cast<double> (c.input) * c.gain;
        EXPECT_NEAR (run.rails[0], railed (y), 1e-12 * std::abs (railed (y)));
        EXPECT_LE (std::abs (run.rails[0]), rail);
        for (const auto o : run.sequence)
            EXPECT_TRUE (std::isfinite (o));
    }
    EXPECT_LT (railed (10.0), 2.83);
    EXPECT_GT (railed (10.0), 2.82);
}

TEST_P (OutputStageForms, SmallSignalsPassTwoSamplesLate)
{
    // Amplitude 0.01 at 1 kHz: the flux stays near 0.00012 and the output is the input.
    for (const auto count : { 4, 256 })
    {
        SCOPED_TRACE (count);
        const auto x = tone (0.01, 1000.0, 4.0 * 48000.0, 19200);
        const auto run = runStage (form(), x, 1.0, 0.5, count);
        EXPECT_EQ (run.sequence[0], 0.0f);
        EXPECT_EQ (run.sequence[1], 0.0f);
        auto worst = 0.0;
        for (std::size_t j = 0; j + 2 < run.sequence.size(); ++j)
            worst = std::max (worst, std::abs (static_cast<double> (run.sequence[j + 2]) - 0.5 * static_cast<double> (x[j])));
        EXPECT_LT (worst, 1e-9);
        if (count == 4)
        {
            EXPECT_NEAR (*std::max_element (run.flux.begin(), run.flux.end()), 12.0 * 0.01 / 1000.0, 1e-5);
        }
    }
}

TEST_P (OutputStageForms, TransformerSaturatesLowFrequenciesFirst)
{
    // At 2.5 after the rails the flux is about 12 A / f: 1 at 30 Hz, 0.03 at 1 kHz. What the
    // core adds to the railed signal is odd-order and large at 30 Hz, tiny at 1 kHz.
    const struct
    {
        double frequency, flux;
        double minimumCore, maximumCore;   // largest core error relative to the amplitude
    } cases[] = { { 30.0, 1.0, 0.1, 0.5 }, { 1000.0, 0.03, 0.0, 1e-3 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frequency);
        const auto rate = 4.0 * 48000.0;
        const auto x = tone (beforeRails (2.5), c.frequency, rate, static_cast<std::size_t> (rate));
        const auto run = runStage (form(), x, 1.0, 1.0, 4);
        const auto railPeak = *std::max_element (run.rails.begin(), run.rails.end());
        EXPECT_NEAR (railPeak, 2.5, 1e-3);
        const auto fluxPeak = *std::max_element (run.flux.begin() + static_cast<long> (run.flux.size() / 2), run.flux.end());
        EXPECT_NEAR (fluxPeak, c.flux, 0.15 * c.flux);
        // More exactly, 12 / f times the fundamental of the railed tone, which the flattened
        // peaks raise above 2.5.
        std::vector<float> railed (run.rails.begin(), run.rails.end());
        EXPECT_NEAR (fluxPeak, 12.0 * harmonic (railed, c.frequency, 1, rate, 10) / c.frequency, 0.03 * c.flux);

        std::vector<float> core (run.rails.size() - 2);
        auto worst = 0.0;
        for (std::size_t j = core.size() / 2; j < core.size(); ++j)
        {
            core[j] = static_cast<float> (static_cast<double> (run.sequence[j + 2]) - run.rails[j]);
            worst = std::max (worst, std::abs (static_cast<double> (core[j])) / 2.5);
        }
        EXPECT_GT (worst, c.minimumCore);
        EXPECT_LT (worst, c.maximumCore);
        if (c.frequency < 100.0)
        {
            EXPECT_GT (harmonic (core, c.frequency, 3, rate, 10), 10.0 * harmonic (core, c.frequency, 2, rate, 10));
        }
    }
}

TEST_P (OutputStageForms, ConstantInputSettlesInTheSaturatedCore)
{
    const std::vector<float> x (static_cast<std::size_t> (4.0 * 48000.0), static_cast<float> (beforeRails (1.0)));
    const auto run = runStage (form(), x, 1.0, 1.0, 256);
    EXPECT_NEAR (run.flux.back(), 6.0, 0.01);
    EXPECT_NEAR (run.sequence.back(), std::tanh (6.0) / 6.0, 1e-3);
    EXPECT_NEAR (run.sequence.back(), 0.1666f, 1e-3f);
}

TEST_P (OutputStageForms, SeriesJoinsTanhSmoothly)
{
    // Either side of z^2 = 0.01 the saturation error is continuous: a slow ramp of the flux
    // through |z| = 0.1 gives an output without a step.
    std::vector<float> x (96000);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5f + static_cast<float> (i) * 1e-5f;
    const auto run = runStage (form(), x, 0.05, 1.0, 4);
    auto worst = 0.0;
    for (std::size_t j = 6; j < run.sequence.size(); ++j)
        worst = std::max (worst, std::abs (static_cast<double> (run.sequence[j]) - 2.0 * static_cast<double> (run.sequence[j - 1]) + static_cast<double> (run.sequence[j - 2])));
    EXPECT_LT (worst, 1e-6);
    EXPECT_GT (run.flux.back(), 0.1);
    EXPECT_LT (run.flux.front(), 0.1);
}
