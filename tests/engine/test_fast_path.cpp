// The product's kernels (baseline x86-64, AVX2 and AVX-512) against the literal scalar form, on the
// whole chain: every output sample within 1e-6, the learned part level within 1e-4 dB; and the
// form the product picks against the instruction sets the processor reports.

#include "EngineFixture.h"
#include "LiteralKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <limits>
#include <string>
#include <vector>

using namespace vorl::engine;

namespace
{
enum class Signal
{
    plucks,        // guitar-like notes, soft and hard, with gaps
    lowAndLoud,    // a 40 Hz tone at +6 dB: rails and a saturated core
    burstAfterSilence,
    damaged        // plucks with NaN, infinity and huge samples in them
};

struct Case
{
    Signal signal;
    double rate;
    int channels;
    int chunk;
    float knobFrom, knobTo;   // the knob moves from one to the other a third into the run
    double seconds;
    // Negative means there is no third setting: render() acts on values from 0 up, so 0 itself is
    // a valid knob position here.
    float knobBack = -1.0f;   // and, if set, to this two thirds into it
};

// Gives the same samples on every call with the same arguments, because the seed restarts each
// time. The two renders of a case depend on this for equal input.
std::vector<std::vector<float>> makeSignal (Signal kind, double rate, int channels, double seconds)
{
    constexpr auto pi = 3.14159265358979323846;
    const auto length = static_cast<std::size_t> (seconds * rate);
    std::vector<std::vector<float>> out (static_cast<std::size_t> (channels), std::vector<float> (length));
    std::uint32_t seed = 99u;
    const auto random = [&seed]
    {
        // The 32-bit arithmetic wraps, which is defined for unsigned types. The top 24 bits
        // divided by 2^24 give a value from 0 up to, but not including, 1.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double> (seed >> 8) / 16777216.0;
    };

    auto amplitude = 0.3, frequency = 110.0;
    const auto note = static_cast<std::size_t> (0.3 * rate);
    for (std::size_t i = 0; i < length; ++i)
    {
        if (i % note == 0)
        {
            // This also runs at i = 0, so the initial values above are never heard. The pitch lies
            // a whole number of semitones, 0 to 29, above 82.41 Hz: a draw of 0.5 gives 15, so
            // 82.41 * 2^(15/12), about 196 Hz.
            amplitude = 0.02 + 0.6 * random();
            frequency = 82.41 * std::pow (2.0, std::floor (random() * 30.0) / 12.0);
        }
        const auto t = static_cast<double> (i) / rate;
        const auto tn = static_cast<double> (i % note) / rate;
        for (auto c = 0; c < channels; ++c)
        {
            auto x = 0.0;
            switch (kind)
            {
                case Signal::plucks:
                case Signal::damaged:
                    // The decay follows the time within the note, the sines the time since the
                    // start. The channel number shifts only the first sine's phase, which is
                    // enough to make the channels differ.
                    x = amplitude * std::exp (-6.0 * tn)
                        * (std::sin (2.0 * pi * frequency * t + c) + 0.4 * std::sin (4.0 * pi * frequency * t));
                    break;
                case Signal::lowAndLoud:
                    x = 2.0 * std::sin (2.0 * pi * 40.0 * t + 0.3 * c);
                    break;
                case Signal::burstAfterSilence:
                    x = t < 0.6 * seconds ? 0.0 : 0.9 * std::sin (2.0 * pi * 220.0 * t) * std::exp (-2.0 * (t - 0.6 * seconds));
                    break;
            }
            out[static_cast<std::size_t> (c)][i] = static_cast<float> (x);
        }
    }

    if (kind == Signal::damaged)
        for (std::size_t i = note / 2; i < length; i += note)
        {
            // The first damage falls half a note in, at sample 7200 at 48 kHz, and repeats once
            // per note. Near the end the conditions below fall back to i, so no write leaves the
            // buffer.
            out[0][i] = std::nanf ("");
            out.back()[i + 7 < length ? i + 7 : i] = INFINITY;
            out[0][i + 3 < length ? i + 3 : i] = 1000.0f;
        }
    return out;
}

struct Run
{
    // Holds the input first; render() has the engine overwrite it in place.
    std::vector<std::vector<float>> output;
    std::vector<float> partLevelDb;   // after every chunk
};

Run render (const Case& c, const Kernels& kernels)
{
    auto engine = makePreparedEngine (c.rate, c.knobFrom);
    engine->useKernels (kernels);
    Run run;
    run.output = makeSignal (c.signal, c.rate, c.channels, c.seconds);
    const auto length = static_cast<int> (run.output.front().size());
    std::vector<float*> pointers;
    for (auto& channel : run.output)
        pointers.push_back (channel.data());

    for (auto offset = 0; offset < length; offset += c.chunk)
    {
        if (offset >= length / 3)
            engine->setKnob (c.knobTo);
        if (offset >= 2 * length / 3 && c.knobBack >= 0.0f)
            engine->setKnob (c.knobBack);
        processAt (*engine, pointers.data(), c.channels, offset, std::min (c.chunk, length - offset));
        run.partLevelDb.push_back (engine->partLevelStage().levelDb());
    }
    return run;
}

std::string describe (const Case& c)
{
    return "signal " + std::to_string (static_cast<int> (c.signal)) + ", " + std::to_string (static_cast<int> (c.rate))
           + " Hz, " + std::to_string (c.channels) + " ch, chunk " + std::to_string (c.chunk) + ", knob "
           + std::to_string (c.knobFrom) + " to " + std::to_string (c.knobTo);
}

const Case cases[] = {
    { Signal::plucks, 48000.0, 2, 64, 35.0f, 35.0f, 3.5 },     // extra point at 35 built and faded in
    { Signal::plucks, 48000.0, 2, 64, 62.0f, 62.0f, 3.5 },
    { Signal::plucks, 48000.0, 2, 64, 35.0f, 40.0f, 4.5, 35.0f },   // back to the extra point, not rebuilt
    { Signal::plucks, 48000.0, 2, 17, 100.0f, 100.0f, 2.0 },
    { Signal::plucks, 44100.0, 1, 64, 0.0f, 60.0f, 2.0 },
    { Signal::plucks, 96000.0, 2, 64, 35.0f, 100.0f, 2.0 },
    { Signal::plucks, 48000.0, 2, 1, 80.0f, 20.0f, 1.0 },       // falling threshold, one sample at a time
    { Signal::lowAndLoud, 48000.0, 2, 64, 100.0f, 100.0f, 1.5 },
    { Signal::lowAndLoud, 44100.0, 1, 33, 45.0f, 90.0f, 1.5 },
    { Signal::burstAfterSilence, 48000.0, 2, 64, 62.0f, 62.0f, 3.0 },
    { Signal::damaged, 48000.0, 2, 64, 70.0f, 30.0f, 2.0 },
    { Signal::plucks, 176400.0, 2, 64, 62.0f, 62.0f, 2.0 },
    { Signal::plucks, 192000.0, 2, 64, 35.0f, 100.0f, 2.0 },
    { Signal::plucks, 44100.0, 1, 64, 35.0f, 35.0f, 3.5 },    // mono, extra point built and faded in
};

void compareWithLiteral (const Kernels& kernels)
{
    auto largest = 0.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (describe (c));
        const auto literal = render (c, literalKernels());
        const auto fast = render (c, kernels);

        auto caseLargest = 0.0;
        for (std::size_t ch = 0; ch < literal.output.size(); ++ch)
            for (std::size_t i = 0; i < literal.output[ch].size(); ++i)
            {
                const auto difference = std::abs (static_cast<double> (fast.output[ch][i])
                                                  - static_cast<double> (literal.output[ch][i]));
                ASSERT_TRUE (std::isfinite (fast.output[ch][i])) << "sample " << i;
                ASSERT_LE (difference, 1e-6) << "channel " << ch << ", sample " << i;
                caseLargest = std::max (caseLargest, difference);
            }
        for (std::size_t b = 0; b < literal.partLevelDb.size(); ++b)
            ASSERT_NEAR (fast.partLevelDb[b], literal.partLevelDb[b], 1e-4) << "chunk " << b;

        largest = std::max (largest, caseLargest);
    }
    std::cout << kernels.name << ": largest difference from the literal form " << largest << std::endl;
    ::testing::Test::RecordProperty ("largestDifference", std::to_string (largest));
}
// The in-place conversions at the edges of their ranges and for counts that leave a tail.
void compareConversions (const Kernels& kernels)
{
    using Conversion = void (*Kernels::*) (double*, int) noexcept;
    struct Row
    {
        const char* name;
        Conversion conversion;
        std::vector<double> inputs;
        double relativeTolerance;
    };
    const Row rows[] = {
        { "levelsDb", &Kernels::levelsDb,
          { 0.0, 1e-30, 1e-20, 2e-20, 1e-9, 0.001, 0.5, 1.0, 4.0, 4096.0, 1e300 }, 1e-12 },
        { "linearGains", &Kernels::linearGains,
          { -400.0, -120.0, -36.0, -0.001, 0.0, 1e-12, 8.65, 18.0, 36.0, 300.0, -0.0 }, 4e-16 },
        { "saturationErrors", &Kernels::saturationErrors,
          { 0.0, 1e-8, -0.0999, 0.0999999, 0.1, -0.1, 0.10000001, 1.0, -6.0, 19.0, 400.0 }, 1e-15 },
    };

    for (const auto& row : rows)
        for (const auto count : { 1, 3, 4, 8, 11 })
        {
            SCOPED_TRACE (std::string (kernels.name) + " " + row.name + " count " + std::to_string (count));
            auto fast = row.inputs, literal = row.inputs;
            (kernels.*row.conversion) (fast.data(), count);
            (literalKernels().*row.conversion) (literal.data(), count);
            for (auto i = 0; i < count; ++i)
                EXPECT_NEAR (fast[static_cast<std::size_t> (i)], literal[static_cast<std::size_t> (i)],
                             row.relativeTolerance * std::max (1.0, std::abs (literal[static_cast<std::size_t> (i)])))
                    << "input " << row.inputs[static_cast<std::size_t> (i)];
        }
}

// The channels' mean in vectors: a float sum that overflows is taken again in double, wherever
// it falls in the vectors or the tail.
void compareChannelMean (const Kernels& kernels)
{
    constexpr auto huge = std::numeric_limits<float>::max();
    const std::vector<float> left { 0.5f, -0.25f, huge, 1e-30f, -huge, 3.0f, huge, 0.0f, -1.0f, huge, 2.0f };
    const std::vector<float> right { 0.25f, -0.75f, huge, 1e-30f, -huge, -3.0f, -huge, -0.0f, 1e-8f, huge, 1.0f };
    for (const auto count : { 2, 4, 8, 11 })
        {
            SCOPED_TRACE (std::string (kernels.name) + " count " + std::to_string (count));
            std::vector<double> fast (left.size(), -1.0), literal (left.size(), -1.0);
            kernels.channelMean (left.data(), right.data(), count, fast.data());
            literalKernels().channelMean (left.data(), right.data(), count, literal.data());
            for (std::size_t i = 0; i < left.size(); ++i)
                EXPECT_EQ (fast[i], literal[i]) << i;
        }
    std::vector<double> mean (2);
    kernels.channelMean (left.data() + 2, right.data() + 2, 2, mean.data());
    EXPECT_EQ (mean[0], static_cast<double> (huge));   // not infinity
}

// The instruction sets this processor and its operating system run, as the kernel reports them:
// a source that does not go through the engine's own checks. Off x86-64 there are none; under an
// emulator /proc/cpuinfo is the host's.
bool cpuHas (std::initializer_list<const char*> flags)
{
#if ! defined (__x86_64__)
    static_cast<void> (flags);
    return false;
#else
    std::ifstream cpuinfo ("/proc/cpuinfo");
    std::string line;
    while (std::getline (cpuinfo, line))
        if (line.rfind ("flags", 0) == 0)
        {
            std::istringstream words (line.substr (line.find (':') + 1));
            std::set<std::string> present { std::istream_iterator<std::string> (words), {} };
            return std::all_of (flags.begin(), flags.end(), [&] (const char* f) { return present.count (f) > 0; });
        }
    return false;
#endif
}
bool cpuRunsAvx2() { return cpuHas ({ "avx2", "fma" }); }
bool cpuRunsAvx512() { return cpuRunsAvx2() && cpuHas ({ "avx512f", "avx512dq", "avx512vl" }); }

struct Form
{
    const char* name;
    const Kernels& (*kernels)() noexcept;
    bool (*runs)();
};
void PrintTo (const Form& form, std::ostream* os)
{
    *os << form.name;
}
const Form forms[] = {
    { "baseline", &baselineKernels, [] { return true; } },
    { "avx2", &avx2Kernels, &cpuRunsAvx2 },
    { "avx512", &avx512Kernels, &cpuRunsAvx512 },
};

class FastPathForms : public ::testing::TestWithParam<Form>
{
protected:
    void SetUp() override
    {
        if (! GetParam().runs())
            GTEST_SKIP() << "this processor does not run the " << GetParam().name << " form";
        // A form the processor runs is the one its table says it is, not a narrower fallback.
        ASSERT_STREQ (kernels().name, GetParam().name);
    }
    const Kernels& kernels() const { return GetParam().kernels(); }
};
} // namespace

INSTANTIATE_TEST_SUITE_P (Forms, FastPathForms, ::testing::ValuesIn (forms),
                          [] (const testing::TestParamInfo<Form>& form) { return std::string (form.param.name); });

TEST_P (FastPathForms, MatchesTheLiteralForm)
{
    compareWithLiteral (kernels());
}

TEST_P (FastPathForms, ConversionsAndChannelMeanMatchTheLiteralForm)
{
    compareConversions (kernels());
    compareChannelMean (kernels());
}

TEST (FastPath, ProductPathIsTheWidestFormThisProcessorRuns)
{
    const auto* widest = cpuRunsAvx512() ? "avx512" : cpuRunsAvx2() ? "avx2" : "baseline";
    EXPECT_STREQ (SignalChain().kernelsInUse().name, widest);
    EXPECT_EQ (hasAvx2(), cpuRunsAvx2());
    EXPECT_EQ (hasAvx512(), cpuRunsAvx512());
    // A form the processor lacks falls back to the next narrower one.
    EXPECT_STREQ (avx512Kernels().name, widest);
    EXPECT_STREQ (avx2Kernels().name, cpuRunsAvx2() ? "avx2" : "baseline");
}
