// Renders of the product through the real processor, each against a recording made on the
// engine as it stood before it was reorganised: the output must stay the same bit for bit and
// the saved state byte for byte. Each case runs on the baseline, the AVX2 and the AVX-512
// kernels, pinned, so a kernel chosen at run time cannot change what a case means. The AVX2 and
// AVX-512 recordings are of the Release build; the AVX-512 ones were made later, on the engine
// in its stages.
//
// To record again (only when the output is meant to change):
//   VORL_RECORD_RENDERS=tests/plugin/RecordedRenders.inc build/tests/plugin/processor_tests
//       --gtest_filter='Cases/RecordedRenders*'

#include "LiteralKernels.h"
#include "VorlProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace
{
// The members stand in the order in which the recording test writes its lines, since those lines
// become the initialisers of the table below; a change to one needs the same change in the other.
struct Recorded
{
    const char* name;
    std::uint64_t outputHash;   // FNV-1a over the output's float bits, channel by channel per block
    std::uint64_t stateHash;    // FNV-1a over the saved state's bytes
    std::uint32_t stateSize;
    std::uint32_t probes[8];    // float bits of the first channel at eight fixed places
};

const Recorded recorded[] = {
#include "RecordedRenders.inc"
};

enum class Signal
{
    plucks,       // guitar-like notes, soft and hard, with gaps of silence
    lowAndLoud,   // a 40 Hz tone at +6 dB into the rails
    damaged       // plucks with NaN, infinity and huge samples in them
};

enum class Blocks
{
    fixed512,
    random,   // 0 to 1100 samples, a few of length 0 and 1
};

struct KnobPoint
{
    // Points are listed in rising order of time; knobAt relies on that.
    double seconds;
    float knob;
};

struct Case
{
    const char* name;
    double rate;
    int channels;
    Signal signal;
    Blocks blocks;
    std::vector<KnobPoint> knob;   // linear between points, the parameter set before each block
    double seconds = 3.5;
    double prepareAgainAt = -1.0;      // a second prepareToPlay here
    double secondRate = 0.0;           // at this rate (0: the same)
    // With both at -1 the condition from <= time < to is never met, so nothing is bypassed.
    double bypassFrom = -1.0, bypassTo = -1.0;
    const char* restoredLevel = nullptr;   // a saved state with this part level, restored first
};

// The table is a function-local static, built once and kept to the end of the run, because
// PathCase stores pointers to its entries. The two jumps in jumpingKnobMono take 0.1 ms, about 9
// samples at 88.2 kHz, so with random blocks they mostly fall between two block starts and arrive
// as a step.
const std::vector<Case>& cases()
{
    static const std::vector<Case> table {
        { "knob0", 48000.0, 2, Signal::plucks, Blocks::fixed512, { { 0.0, 0.0f } } },
        { "knob35", 44100.0, 2, Signal::plucks, Blocks::random, { { 0.0, 35.0f } } },
        { "knob62", 48000.0, 2, Signal::plucks, Blocks::random, { { 0.0, 62.0f } } },
        { "knob100", 96000.0, 2, Signal::plucks, Blocks::random, { { 0.0, 100.0f } } },
        { "knob35Mono", 44100.0, 1, Signal::plucks, Blocks::random, { { 0.0, 35.0f } } },
        { "knob100Mono192k", 192000.0, 1, Signal::plucks, Blocks::random, { { 0.0, 100.0f } } },
        { "knob62Mono88k", 88200.0, 1, Signal::plucks, Blocks::fixed512, { { 0.0, 62.0f } } },
        { "movingKnob", 48000.0, 2, Signal::plucks, Blocks::random,
          { { 0.0, 0.0f }, { 1.2, 100.0f }, { 2.0, 100.0f }, { 2.6, 35.0f } } },
        { "jumpingKnobMono", 88200.0, 1, Signal::plucks, Blocks::random,
          { { 0.0, 20.0f }, { 0.8, 20.0f }, { 0.8001, 85.0f }, { 1.9, 85.0f }, { 1.9001, 62.0f } } },
        { "movingKnob176k", 176400.0, 2, Signal::plucks, Blocks::random,
          { { 0.0, 35.0f }, { 1.5, 70.0f }, { 3.0, 45.0f } } },
        { "prepareAgain", 48000.0, 2, Signal::plucks, Blocks::random, { { 0.0, 62.0f } }, 3.5, 1.7 },
        { "prepareAgainNewRate", 44100.0, 2, Signal::plucks, Blocks::random,
          { { 0.0, 35.0f }, { 3.0, 90.0f } }, 3.5, 1.3, 96000.0 },
        { "bypassRange", 44100.0, 2, Signal::plucks, Blocks::random,
          { { 0.0, 100.0f }, { 1.0, 100.0f }, { 2.0, 40.0f } }, 3.5, -1.0, 0.0, 1.1, 1.9 },
        { "bypassRangeMono", 48000.0, 1, Signal::plucks, Blocks::fixed512, { { 0.0, 62.0f } }, 3.5, -1.0, 0.0, 0.5,
          0.9 },
        { "restoredLevel", 48000.0, 2, Signal::plucks, Blocks::random, { { 0.0, 35.0f } }, 3.5, -1.0, 0.0, -1.0, -1.0,
          "-27.5" },
        { "lowAndLoud", 44100.0, 2, Signal::lowAndLoud, Blocks::random, { { 0.0, 100.0f } }, 2.0 },
        { "damaged", 48000.0, 2, Signal::damaged, Blocks::random, { { 0.0, 62.0f }, { 2.0, 80.0f } } },
    };
    return table;
}

struct Random
{
    std::uint32_t seed;
    // The multiplication wraps modulo 2^32, which unsigned arithmetic defines, so a seed gives the
    // same sequence on every platform.
    std::uint32_t next() noexcept { return seed = seed * 1664525u + 1013904223u; }
    double unit() noexcept { return static_cast<double> (next() >> 8) / 16777216.0; }
};

std::vector<std::vector<float>> makeSignal (Signal kind, double rate, int channels, double seconds)
{
    constexpr auto pi = 3.14159265358979323846;
    const auto length = static_cast<std::size_t> (seconds * rate);
    std::vector<std::vector<float>> out (static_cast<std::size_t> (channels), std::vector<float> (length));
    Random random { 7u };
    auto amplitude = 0.3, frequency = 110.0;
    const auto note = static_cast<std::size_t> (0.27 * rate);
    for (std::size_t i = 0; i < length; ++i)
    {
        if (i % note == 0)
        {
            // Every fifth note is a rest, long enough with its neighbours to close the gate.
            amplitude = (i / note) % 5 == 4 ? 0.0 : 0.01 + 0.7 * random.unit();
            // A rest draws one random number, for the pitch alone, and a sounding note draws two.
            // Changing the number or order of the draws would change the notes that follow and
            // with them the recordings. The pitch is 82.41 Hz raised by 0 to 29 semitones.
            frequency = 82.41 * std::pow (2.0, std::floor (random.unit() * 30.0) / 12.0);
        }
        const auto t = static_cast<double> (i) / rate;
        const auto tn = static_cast<double> (i % note) / rate;
        for (auto c = 0; c < channels; ++c)
        {
            auto x = 0.0;
            if (kind == Signal::lowAndLoud)
                x = 2.0 * std::sin (2.0 * pi * 40.0 * t + 0.3 * c) * std::min (1.0, t);
            else
                x = amplitude * std::exp (-5.0 * tn)
                    * (std::sin (2.0 * pi * frequency * t + 0.7 * c) + 0.4 * std::sin (4.0 * pi * frequency * t));
            out[static_cast<std::size_t> (c)][i] = static_cast<float> (x);
        }
        // Sample 17 gets the NaN, sample 9990 the infinity, and so on through the five values in
        // turn. As 9973 is odd, the position alternates between odd and even, and in stereo the
        // damage alternates between the channels, beginning with the second.
        if (kind == Signal::damaged && i % 9973 == 17)
        {
            const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(), 1e30f, -300.0f };
            out[i % static_cast<std::size_t> (channels)][i] = bad[(i / 9973) % 5];
        }
    }
    return out;
}

// Holds the first value before the first point and the last one after the last. In between, the
// first point later than the given time ends the segment, so its two times differ and the division
// is not by zero: movingKnob at 0.6 s lies halfway from 0 to 100 and gives 50. The list must not
// be empty.
float knobAt (const std::vector<KnobPoint>& points, double seconds)
{
    if (seconds <= points.front().seconds)
        return points.front().knob;
    for (std::size_t k = 1; k < points.size(); ++k)
        if (seconds < points[k].seconds)
        {
            const auto& a = points[k - 1];
            const auto& b = points[k];
            return static_cast<float> (static_cast<double> (a.knob)
                                       + static_cast<double> (b.knob - a.knob) * (seconds - a.seconds)
                                             / (b.seconds - a.seconds));
        }
    return points.back().knob;
}

// The value is carried from call to call, so adding data in pieces equals adding it at once. The
// order counts: the render adds one channel after the other per block, so in stereo a different
// block split changes the hash even for the same samples.
struct Hash
{
    std::uint64_t value = 14695981039346656037ull;
    void add (const void* data, std::size_t size) noexcept
    {
        const auto* bytes = static_cast<const unsigned char*> (data);
        for (std::size_t i = 0; i < size; ++i)
            value = (value ^ bytes[i]) * 1099511628211ull;
    }
};

// Bits, not floats, are recorded and compared, so 0 and -0 differ and a NaN can equal itself.
std::uint32_t bitsOf (float v) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &v, sizeof bits);
    return bits;
}

float floatOf (std::uint32_t bits) noexcept
{
    float v;
    std::memcpy (&v, &bits, sizeof v);
    return v;
}

struct Render
{
    std::uint64_t outputHash = 0, stateHash = 0;
    std::uint32_t stateSize = 0;
    std::uint32_t probes[8] {};
    std::vector<float> output;   // every channel's samples, block by block
};

Render render (const Case& c, const vorl::engine::Kernels& kernels)
{
    const auto set = c.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    VorlProcessor p (kernels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    EXPECT_TRUE (p.setBusesLayout (layout));

    auto* parameter = p.parameterStore.getParameter ("vorl");
    const auto setKnob = [parameter] (float knob) { parameter->setValueNotifyingHost (knob / 100.0f); };

    if (c.restoredLevel != nullptr)
    {
        juce::XmlElement xml ("STATE");
        auto* param = xml.createNewChildElement ("PARAM");
        param->setAttribute ("id", "vorl");
        param->setAttribute ("value", c.knob.front().knob);
        xml.setAttribute ("partLevelDb", c.restoredLevel);
        xml.setAttribute ("partSeconds", "6");
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (xml, state);
        p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }

    setKnob (c.knob.front().knob);
    auto rate = c.rate;
    p.setRateAndBufferSizeDetails (rate, 1100);
    p.prepareToPlay (rate, 1100);

    const auto input = makeSignal (c.signal, c.rate, c.channels, c.seconds);
    const auto length = static_cast<int> (input.front().size());
    const auto probeStep = length / 8;

    Render result;
    Hash hash;
    Random blockRandom { 1234u };
    juce::AudioBuffer<float> buffer (c.channels, 1100);
    juce::MidiBuffer midi;
    auto preparedAgain = false;
    for (auto start = 0; start < length;)
    {
        auto n = 512;
        if (c.blocks == Blocks::random)
        {
            const auto pick = blockRandom.next() >> 16;
            n = pick % 23 == 0 ? 0 : pick % 19 == 0 ? 1 : static_cast<int> (pick % 1100);
        }
        n = std::min (n, length - start);
        const auto seconds = start / c.rate;

        if (! preparedAgain && c.prepareAgainAt >= 0.0 && seconds >= c.prepareAgainAt)
        {
            preparedAgain = true;
            if (c.secondRate > 0.0)
                rate = c.secondRate;
            p.setRateAndBufferSizeDetails (rate, 1100);
            p.prepareToPlay (rate, 1100);
        }
        setKnob (knobAt (c.knob, seconds));

        buffer.setSize (c.channels, n, false, false, true);
        for (auto ch = 0; ch < c.channels; ++ch)
            std::memcpy (buffer.getWritePointer (ch), input[static_cast<std::size_t> (ch)].data() + start,
                         static_cast<std::size_t> (n) * sizeof (float));
        if (seconds >= c.bypassFrom && seconds < c.bypassTo)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);

        for (auto ch = 0; ch < c.channels; ++ch)
        {
            hash.add (buffer.getReadPointer (ch), static_cast<std::size_t> (n) * sizeof (float));
            result.output.insert (result.output.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n);
        }
        for (auto k = 0; k < 8; ++k)
        {
            const auto at = k * probeStep + probeStep / 2;
            if (at >= start && at < start + n)
                result.probes[k] = bitsOf (buffer.getSample (0, at - start));
        }
        start += n;
    }
    result.outputHash = hash.value;

    juce::MemoryBlock state;
    p.getStateInformation (state);
    Hash stateHash;
    stateHash.add (state.getData(), state.getSize());
    result.stateHash = stateHash.value;
    result.stateSize = static_cast<std::uint32_t> (state.getSize());
    return result;
}

enum class Form
{
    baseline,
    avx2,
    avx512
};

struct PathCase
{
    const Case* c;
    Form form;
    // The name identifies both the test in gtest and the entry in the recordings, so changing a
    // case's name or a suffix loses its recording.
    std::string name() const
    {
        return std::string (c->name) + (form == Form::avx512 ? "_avx512" : form == Form::avx2 ? "_avx2" : "_baseline");
    }
};

std::vector<PathCase> pathCases()
{
    std::vector<PathCase> all;
    // c must be a reference: its address is kept, and a copy would be gone after the loop. The 17
    // cases in three forms make 51 tests.
    for (const auto& c : cases())
        for (const auto form : { Form::baseline, Form::avx2, Form::avx512 })
            all.push_back ({ &c, form });
    return all;
}

const vorl::engine::Kernels& kernelsOf (Form form)
{
    return form == Form::avx512 ? vorl::engine::avx512Kernels()
           : form == Form::avx2 ? vorl::engine::avx2Kernels()
                                : vorl::engine::baselineKernels();
}

const Recorded* findRecorded (const std::string& name)
{
    for (const auto& r : recorded)
        if (name == r.name)
            return &r;
    return nullptr;
}

std::string hex (std::uint64_t v)
{
    char text[24];
    std::snprintf (text, sizeof text, "0x%016llxull", static_cast<unsigned long long> (v));
    return text;
}
} // namespace

class RecordedRenders : public ::testing::TestWithParam<PathCase>
{
};

TEST_P (RecordedRenders, MatchBitForBit)
{
    const auto& pc = GetParam();
    const auto name = pc.name();
    const auto* recordPath = std::getenv ("VORL_RECORD_RENDERS");
    if (pc.form == Form::avx2 && ! vorl::engine::hasAvx2())
    {
        if (recordPath != nullptr)
            FAIL() << "recording needs a CPU with AVX2 and FMA";
        GTEST_SKIP() << "this CPU has no AVX2 and FMA: the AVX2 kernels cannot run";
    }
    if (pc.form == Form::avx512 && ! vorl::engine::hasAvx512())
    {
        if (recordPath != nullptr)
            FAIL() << "recording needs a CPU with AVX-512F, DQ and VL";
        GTEST_SKIP() << "this CPU has no AVX-512F, DQ and VL: the AVX-512 kernels cannot run";
    }
#ifndef VORL_RELEASE_BUILD
    // Where the AVX forms fuse a multiply into an add is the compiler's choice, and it differs
    // between optimisation levels; their recordings are of the Release build.
    if (pc.form != Form::baseline && recordPath == nullptr)
        GTEST_SKIP() << "the AVX recordings hold for the Release build only";
#endif
    const auto r = render (*pc.c, kernelsOf (pc.form));

#ifndef __GLIBC__
    // The recordings are of glibc's maths library. Another one rounds some of exp, expm1, log,
    // log10 and pow differently in the last bit, in the test signals and in the engine's
    // coefficients alike; there the output is held to the literal form of the same build.
    if (recordPath == nullptr)
    {
        const auto literal = render (*pc.c, vorl::engine::literalKernels());
        ASSERT_EQ (r.output.size(), literal.output.size());
        auto largest = 0.0;
        for (std::size_t i = 0; i < r.output.size(); ++i)
        {
            const auto a = static_cast<double> (r.output[i]), b = static_cast<double> (literal.output[i]);
            ASSERT_EQ (std::isfinite (a), std::isfinite (b)) << "sample " << i;
            if (std::isfinite (a))
                largest = std::max (largest, std::abs (a - b));
        }
        EXPECT_LE (largest, 1e-6) << "largest difference from the literal form";
        char figure[32];
        std::snprintf (figure, sizeof figure, "%g", largest);
        ::testing::Test::RecordProperty ("largestDifference", figure);
        EXPECT_EQ (r.stateSize, literal.stateSize) << "the saved state's size differs";
        return;
    }
#endif

    if (recordPath != nullptr)
    {
        // The first case recorded in a run starts the file afresh.
        static auto first = true;
        auto* file = std::fopen (recordPath, first ? "w" : "a");
        first = false;
        ASSERT_NE (file, nullptr) << recordPath;
        std::string line = "{ \"" + name + "\", " + hex (r.outputHash) + ", " + hex (r.stateHash) + ", "
                           + std::to_string (r.stateSize) + "u, {";
        for (auto k = 0; k < 8; ++k)
        {
            char probe[16];
            std::snprintf (probe, sizeof probe, " 0x%08xu", r.probes[k]);
            line += probe + std::string (k < 7 ? "," : " } },\n");
        }
        std::fputs (line.c_str(), file);
        std::fclose (file);
        return;
    }

    const auto* expected = findRecorded (name);
    ASSERT_NE (expected, nullptr) << "no recording of this case";
    for (auto k = 0; k < 8; ++k)
        EXPECT_EQ (r.probes[k], expected->probes[k])
            << "probe " << k << ": " << floatOf (r.probes[k]) << ", recorded " << floatOf (expected->probes[k]);
    EXPECT_EQ (r.outputHash, expected->outputHash) << "the output differs";
    EXPECT_EQ (r.stateSize, expected->stateSize) << "the saved state's size differs";
    EXPECT_EQ (r.stateHash, expected->stateHash) << "the saved state's bytes differ";
}

INSTANTIATE_TEST_SUITE_P (Cases, RecordedRenders, ::testing::ValuesIn (pathCases()),
                          [] (const ::testing::TestParamInfo<PathCase>& param) { return param.param.name(); });
