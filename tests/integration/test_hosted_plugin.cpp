// The built plug-in binaries, loaded the way a host loads them.

#include "HostedBundle.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace
{
using vorl::test::Format;
using vorl::test::knobOf;

// The names in every program list the VST3 component declares, read as Steinberg's validator
// reads them (the framework's host lists programs only behind a program-change parameter).
juce::StringArray vst3ProgramNames (juce::AudioPluginInstance& instance)
{
    // The VST3 component is reached through the extension visitor. For an instance with no VST3
    // client to visit, names stays empty.
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            Steinberg::Vst::IUnitInfo* units = nullptr;
            auto* component = client.getIComponentPtr();
            if (component == nullptr || component->queryInterface (Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)) != Steinberg::kResultOk)
                return;
            for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
            {
                Steinberg::Vst::ProgramListInfo info {};
                if (units->getProgramListInfo (list, info) != Steinberg::kResultOk)
                    continue;
                for (Steinberg::int32 program = 0; program < info.programCount; ++program)
                {
                    // Zeroed first, so a getProgramName that fails without writing leaves an empty
                    // name, which is added all the same and fails the name check in
                    // DescribesItself.
                    Steinberg::Vst::String128 name {};
                    units->getProgramName (info.id, program, name);
                    names.add (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
                }
            }
            units->release();
        }
        juce::StringArray names;
    } visitor;
    instance.getExtensions (visitor);
    return visitor.names;
}

// The plug-in's own saved state inside a host's copy of it. The wrappers keep its bytes as they
// are or as text in the framework's base 64 (LV2 in a preset, VST3 in XML), after a binary header
// of their own and before data of their own (the framework's VST3 host wraps its own XML in the
// same binary form).
std::unique_ptr<juce::XmlElement> processorStateIn (const juce::MemoryBlock& saved)
{
    // Looks for the magic anywhere in the block. A match can be a wrapper's own XML or chance
    // bytes, so only one that parses and has the root tag STATE counts; otherwise the search goes
    // on one byte further. Bytes after the XML do no harm, as the binary header holds its length.
    const auto readFrom = [] (const juce::MemoryBlock& block) -> std::unique_ptr<juce::XmlElement> {
        const char magic[] = { 0x56, 0x43, 0x32, 0x21 };   // the framework's binary XML, little-endian
        const auto* begin = static_cast<const char*> (block.getData());
        const auto* end = begin + block.getSize();
        for (auto* at = std::search (begin, end, std::begin (magic), std::end (magic)); at != end;
             at = std::search (at + 1, end, std::begin (magic), std::end (magic)))
            if (auto xml = juce::AudioProcessor::getXmlFromBinary (at, static_cast<int> (end - at)); xml != nullptr && xml->hasTagName ("STATE"))
                return xml;
        return nullptr;
    };
    if (auto xml = readFrom (saved))
        return xml;

    const auto* bytes = static_cast<const char*> (saved.getData());
    const std::string xmlStart = "<?xml";
    // Starting at the XML declaration skips a binary header in front of it, in which a zero byte
    // would end the text early. Where there is no declaration, the search ends at the block's end
    // and the text is taken from the first byte instead.
    auto* from = std::search (bytes, bytes + saved.getSize(), xmlStart.begin(), xmlStart.end());
    if (from == bytes + saved.getSize())
        from = bytes;
    const auto text = juce::String::fromUTF8 (from, static_cast<int> (bytes + saved.getSize() - from));
    // Splitting at quotes, angle brackets and white space frees the encoded state from its
    // surroundings: <a>123.abc</a> yields a, 123.abc and /a among its tokens.
    for (const auto& token : juce::StringArray::fromTokens (text, " \t\n\"<>;", ""))
    {
        juce::MemoryBlock decoded;
        // Short words are passed over before decoding. A longer token that is not base 64, or that
        // decodes to something without a STATE, is skipped too and the next one tried.
        if (token.length() > 32 && decoded.fromBase64Encoding (token))
            if (auto xml = readFrom (decoded))
                return xml;
    }
    return nullptr;
}

class HostedPlugin : public testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        bundle = std::make_unique<vorl::test::HostedBundle> (GetParam());
        // A fatal failure in SetUp keeps the test body from running, so the tests can use
        // descriptions[0] without checking.
        ASSERT_EQ (bundle->descriptions.size(), 1) << "no plug-in found for " << bundle->identifier;
    }

    std::unique_ptr<juce::AudioPluginInstance> instantiate (double rate = 48000.0, int block = 512)
    {
        auto instance = bundle->instantiate (rate, block);
        // Only an EXPECT, since ASSERT cannot be used in a function that returns a value; callers
        // therefore check for null themselves.
        EXPECT_NE (instance, nullptr) << bundle->lastError();
        return instance;
    }

    static juce::AudioProcessorParameter* bypassOf (juce::AudioPluginInstance& instance)
    {
        // Falls back to the names when the host marks no bypass parameter. An "enabled" control
        // works the other way round from "bypass", and it is left to the caller to tell them
        // apart. Null if neither is found.
        if (auto* bypass = instance.getBypassParameter())
            return bypass;
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (100).equalsIgnoreCase ("bypass") || parameter->getName (100).equalsIgnoreCase ("enabled"))
                return parameter;
        return nullptr;
    }

    // Output of an impulse train in blocks, optionally bypassed by the host throughout.
    static juce::AudioBuffer<float> runImpulses (juce::AudioPluginInstance& instance, int length, int block)
    {
        const auto channels = instance.getTotalNumOutputChannels();
        juce::AudioBuffer<float> signal (channels, length);
        signal.clear();
        for (auto i = 0; i < length; i += 200)
            for (auto c = 0; c < channels; ++c)
                signal.setSample (c, i, 0.05f);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (channels, block);
        for (auto offset = 0; offset < length; offset += block)
        {
            // The last block may be short: 4000 samples in blocks of 256 give 15 full ones and one
            // of 160. The buffer is shrunk to fit, so the plug-in is never handed stale samples
            // past the end.
            const auto n = std::min (block, length - offset);
            buffer.setSize (channels, n, false, false, true);
            for (auto c = 0; c < channels; ++c)
                buffer.copyFrom (c, 0, signal, c, offset, n);
            instance.processBlock (buffer, midi);
            for (auto c = 0; c < channels; ++c)
                signal.copyFrom (c, offset, buffer, c, 0, n);
        }
        return signal;
    }

    // Returns an index into the output, not a distance from the start of the window. Only the
    // first channel is read, the window is cut at the end of the buffer, and among equal peaks the
    // earliest wins. The start itself must lie inside the buffer. With from 200 and span 150 it
    // looks at samples 200 to 349.
    static int peakAfter (const juce::AudioBuffer<float>& output, int from, int span)
    {
        const auto* data = output.getReadPointer (0);
        auto peak = from;
        for (auto i = from; i < std::min (output.getNumSamples(), from + span); ++i)
            if (std::abs (data[i]) > std::abs (data[peak]))
                peak = i;
        return peak;
    }

    std::unique_ptr<vorl::test::HostedBundle> bundle;
};
} // namespace

TEST_P (HostedPlugin, DescribesItself)
{
    const auto& d = *bundle->descriptions[0];
    EXPECT_EQ (d.name, "Vorl");
    EXPECT_EQ (d.manufacturerName, "Tamberlow");
    EXPECT_FALSE (d.isInstrument);
    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (d.version, "0.1.2");
        EXPECT_TRUE (d.category.contains ("Dynamics")) << d.category;
    }

    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);
    runImpulses (*instance, 512, 512);   // an LV2 host reads the latency port after a run
    EXPECT_EQ (instance->getLatencySamples(), 47);
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);

    // Hosts list programs by name, and the VST3 validator fails a nameless one.
    juce::StringArray programs;
    for (auto i = 0; i < instance->getNumPrograms(); ++i)
        programs.add (instance->getProgramName (i));
    if (GetParam() == Format::vst3)
        programs.addArray (vst3ProgramNames (*instance));
    ASSERT_FALSE (programs.isEmpty()) << "the host sees no program";
    for (const auto& name : programs)
        EXPECT_TRUE (name.isNotEmpty()) << "a program has no name";

    auto* knob = knobOf (*instance);
    ASSERT_NE (knob, nullptr);
    EXPECT_NEAR (knob->getDefaultValue(), 0.35f, 1e-6f);
    EXPECT_EQ (knob->getText (0.35f, 16), "35");
    EXPECT_EQ (knob->getText (1.0f, 16), "100");
    EXPECT_EQ (knob->getText (0.0f, 16), "0");
    EXPECT_TRUE (knob->isAutomatable());
    instance->releaseResources();
}

TEST_P (HostedPlugin, OffersMonoAndStereoOnly)
{
    if (GetParam() == Format::lv2)
        GTEST_SKIP() << "an LV2 bundle declares one fixed port set (stereo)";

    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; };
    // Mono and stereo pass only when input and output match, so mono to stereo is refused though
    // both sets are accepted in other rows. The check only asks; it does not change the instance's
    // layout.
    for (const auto& c : { Case { Set::mono(), Set::mono(), true }, Case { Set::mono(), Set::stereo(), false },
                           Case { Set::create5point1(), Set::create5point1(), false }, Case { Set::stereo(), Set::stereo(), true } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.accepted) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_P (HostedPlugin, ProcessedAndHostBypassedAudioBothArrive47SamplesLate)
{
    for (const auto bypassed : { false, true })
    {
        auto instance = instantiate (48000.0, 256);
        ASSERT_NE (instance, nullptr);
        auto* bypass = bypassOf (*instance);
        ASSERT_NE (bypass, nullptr) << "the host sees no bypass control";
        const auto isEnable = bypass->getName (100).equalsIgnoreCase ("enabled");
        instance->prepareToPlay (48000.0, 256);
        // Bypass is on at 1 for a bypass control and at 0 for an enabled one. Bypassing through a
        // bypass control gives true != false, so 1; through an enabled control it gives true !=
        // true, so 0.
        bypass->setValueNotifyingHost ((bypassed != isEnable) ? 1.0f : 0.0f);

        const auto output = runImpulses (*instance, 4000, 256);
        for (auto i = 200; i + 200 < 4000; i += 200)
        {
            ASSERT_EQ (peakAfter (output, i, 150), i + 47) << (bypassed ? "bypassed" : "processed") << ", impulse at " << i;
            if (bypassed)
            {
                // Compared exactly: bypassed audio has to be the input delayed and otherwise
                // untouched, whereas processed audio may change level.
                EXPECT_EQ (output.getSample (0, i + 47), 0.05f);
            }
        }
        instance->releaseResources();
    }
}

TEST_P (HostedPlugin, StateRoundTrips)
{
    auto first = instantiate();
    ASSERT_NE (first, nullptr);
    first->prepareToPlay (48000.0, 512);
    knobOf (*first)->setValueNotifyingHost (0.725f);
    runImpulses (*first, 2048, 512);
    {
        // Two seconds of playing, so a part level is learned and saved with the knob.
        juce::AudioBuffer<float> tone (2, 512);
        juce::MidiBuffer midi;
        // 190 blocks of 512 are 97280 samples, a little over two seconds at 48 kHz. The sample
        // number runs on from block to block, so the tone has no jumps.
        for (auto block = 0; block < 190; ++block)
        {
            for (auto c = 0; c < 2; ++c)
                for (auto i = 0; i < 512; ++i)
                    tone.setSample (c, i, 0.3f * std::sin (0.03f * static_cast<float> (block * 512 + i)));
            first->processBlock (tone, midi);
        }
    }
    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);
    const auto state = processorStateIn (saved);
    ASSERT_NE (state, nullptr) << "the wrapper's state holds no state of the plug-in";
    EXPECT_TRUE (state->hasAttribute ("partLevelDb")) << "the wrapper's state carries no learned level";

    auto second = instantiate();
    ASSERT_NE (second, nullptr);
    second->prepareToPlay (48000.0, 512);
    second->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    runImpulses (*second, 512, 512);
    EXPECT_NEAR (knobOf (*second)->getValue(), 0.725f, 1e-6f);
    EXPECT_EQ (knobOf (*second)->getCurrentValueAsText(), "72.5");

    juce::MemoryBlock again;
    second->getStateInformation (again);
    // Byte for byte equal even though the second instance has played a block since the restore, so
    // neither the restore nor that block may alter what is saved.
    EXPECT_EQ (saved, again);
}

// What a host may send through the knob that is no position of it, before the first block and in
// the middle of playing at 72.5. A NaN leaves the knob where it was; infinities and huge values
// are clamped. The sending instance plays exactly what one sent the number it stands for plays,
// and saves the knob as that number.
TEST_P (HostedPlugin, KnobValuesThatAreNoPositionAreScreened)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float sent;
        std::optional<float> standsFor;   // nothing: the knob stays
        // What the saved state must hold, on the knob's 0 to 100 scale. NaN keeps the default 35
        // on a new instance and 72.5 on one that was set to 0.725; an infinity gives 0 or 100 in
        // both situations.
        double knobAfterStart, knobAfterPlaying;
    };
    const Case cases[] = {
        { nan, std::nullopt, 35.0, 72.5 }, { -nan, std::nullopt, 35.0, 72.5 },
        { inf, 1.0f, 100.0, 100.0 },      { -inf, 0.0f, 0.0, 0.0 },
        { 1e30f, 1.0f, 100.0, 100.0 },    { -1e30f, 0.0f, 0.0, 0.0 },
    };

    juce::AudioBuffer<float> input (2, 512);
    // processBlock writes over input, so the signal is written anew for every block. The sample
    // count runs on across calls, 10 blocks taking it from 0 to 5120, so each instance needs its
    // own counter to be fed the same signal as the other.
    const auto play = [&input] (juce::AudioPluginInstance& instance, int blocks, int& sample) {
        juce::AudioBuffer<float> out (2, blocks * 512);
        juce::MidiBuffer midi;
        for (auto b = 0; b < blocks; ++b, sample += 512)
        {
            for (auto c = 0; c < 2; ++c)
                for (auto i = 0; i < 512; ++i)
                    input.setSample (c, i, 0.4f * std::sin (0.021f * static_cast<float> (sample + i)) * std::sin (0.0007f * static_cast<float> (sample + i)));
            instance.processBlock (input, midi);
            for (auto c = 0; c < 2; ++c)
                out.copyFrom (c, b * 512, input, c, 0, 512);
        }
        return out;
    };

    // Six values in two situations make 12 runs, each with two new instances, so nothing sent in
    // one run reaches the next.
    for (const auto playing : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "sent " << c.sent << (playing ? " while playing" : " before the first block"));
            auto sent = instantiate();
            // The reference gets the same audio and the same calls apart from the value under
            // test, so a difference in output points to that value.
            auto reference = instantiate();
            ASSERT_TRUE (sent != nullptr && reference != nullptr);
            auto sample = 0, referenceSample = 0;
            for (auto* instance : { sent.get(), reference.get() })
                instance->prepareToPlay (48000.0, 512);
            if (playing)
            {
                for (auto* instance : { sent.get(), reference.get() })
                    knobOf (*instance)->setValueNotifyingHost (0.725f);
                play (*sent, 10, sample);
                play (*reference, 10, referenceSample);
            }
            knobOf (*sent)->setValueNotifyingHost (c.sent);
            // For NaN the reference is sent nothing, and so stays at the position the sending
            // instance has to keep.
            if (c.standsFor)
                knobOf (*reference)->setValueNotifyingHost (*c.standsFor);

            const auto heard = play (*sent, 20, sample);
            const auto expected = play (*reference, 20, referenceSample);
            auto finite = true, same = true;
            for (auto ch = 0; ch < 2; ++ch)
                for (auto i = 0; i < heard.getNumSamples(); ++i)
                {
                    finite = finite && std::isfinite (heard.getSample (ch, i));
                    same = same && heard.getSample (ch, i) == expected.getSample (ch, i);
                }
            EXPECT_TRUE (finite);
            EXPECT_TRUE (same) << "the output is not what the knob at its number plays";

            juce::MemoryBlock saved;
            sent->getStateInformation (saved);
            const auto state = processorStateIn (saved);
            ASSERT_NE (state, nullptr);
            const auto* param = state->getChildByAttribute ("id", "vorl");
            ASSERT_NE (param, nullptr);
            EXPECT_EQ (param->getStringAttribute ("value").getDoubleValue(), playing ? c.knobAfterPlaying : c.knobAfterStart)
                << param->getStringAttribute ("value");
            // Reading a number takes the leading part of a text and ignores the rest, so the
            // characters are checked as well; nan, inf or an exponent would show up as letters.
            EXPECT_TRUE (param->getStringAttribute ("value").containsOnly ("0123456789.-")) << param->getStringAttribute ("value");
        }
}


// What a careless or broken host can send: knob values out of range or not finite through the
// parameter, and saved states that are empty, cut short or not ours. Each must leave a plug-in
// that plays finite audio and reports its knob within range.
namespace
{
// Feeds the instance four blocks and stops at the first value that is NaN or infinite. The
// instance must already be prepared for blocks of 512. It is not reset, so whatever earlier calls
// left in it plays on, while the tone starts from phase 0 in each call.
bool playsFinite (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (instance.getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    for (auto block = 0; block < 4; ++block)
    {
        for (auto c = 0; c < buffer.getNumChannels(); ++c)
            for (auto i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, 0.3f * std::sin (0.05f * static_cast<float> (block * 512 + i)));
        instance.processBlock (buffer, midi);
        for (auto c = 0; c < buffer.getNumChannels(); ++c)
            for (auto i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    return false;
    }
    return true;
}

void sendKnobValues (juce::AudioPluginInstance& instance, std::initializer_list<float> values)
{
    auto* knob = knobOf (instance);
    // A fatal assertion in a helper ends only the helper; the calling test goes on.
    ASSERT_NE (knob, nullptr);
    for (const auto value : values)
    {
        // Blocks are played after each value and not just after the last, so the message names the
        // value that did the harm.
        knob->setValueNotifyingHost (value);
        // The framework's hosts keep the value sent; what counts is what the plug-in plays.
        EXPECT_TRUE (playsFinite (instance)) << "after the knob was sent " << value;
        EXPECT_TRUE (knob->getCurrentValueAsText().isNotEmpty());
    }
}
} // namespace

TEST_P (HostedPlugin, KnobValuesOutOfRangeAndStatesNotOursLeaveItPlaying)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);
    sendKnobValues (*instance, { 1e30f, -1.0f, 2.0f, -1e30f });

    auto* knob = knobOf (*instance);
    // Neither the default nor an end of the range, so the restore at the end of the test can be
    // told from a reset or a clamped value.
    knob->setValueNotifyingHost (0.6f);
    ASSERT_TRUE (playsFinite (*instance));   // an LV2 plug-in takes a port's value in a run
    juce::MemoryBlock good;
    instance->getStateInformation (good);
    // More than 8 bytes, so the halved and the shortened states are both non-empty and differ from
    // each other.
    ASSERT_GT (good.getSize(), 8u);

    // The seed is fixed, so the noise is the same in each run. It is as long as a good state, so
    // its length alone does not give it away.
    juce::Random random (31);
    juce::MemoryBlock noise (good.getSize());
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    const std::pair<const char*, juce::MemoryBlock> states[] = {
        { "empty", juce::MemoryBlock() },
        { "of one byte", juce::MemoryBlock (1, true) },
        { "cut in half", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "cut one byte short", juce::MemoryBlock (good.getData(), good.getSize() - 1) },
        { "of noise", noise },
    };
    // The states go into one instance in turn, so each also meets what the one before it left. The
    // knob need not stay at 0.6: what it reads afterwards is left open as long as it lies within 0
    // to 1.
    for (const auto& [what, state] : states)
    {
        instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        EXPECT_TRUE (playsFinite (*instance)) << "after a state " << what;
        const auto now = knob->getValue();
        // Both comparisons are false for NaN, so a knob that reads NaN fails here too.
        EXPECT_TRUE (now >= 0.0f && now <= 1.0f) << "the knob reads " << now << " after a state " << what;
        juce::MemoryBlock saved;
        instance->getStateInformation (saved);
        EXPECT_GT (saved.getSize(), 0u) << "no state saved after a state " << what;
    }

    // A good state still restores afterwards.
    instance->setStateInformation (good.getData(), static_cast<int> (good.getSize()));
    EXPECT_TRUE (playsFinite (*instance));
    EXPECT_NEAR (knob->getValue(), 0.6f, 1e-6f);
    instance->releaseResources();
}

// The tests run once for each format builtFormats() returns, and formatName supplies the ending of
// their names.
INSTANTIATE_TEST_SUITE_P (Bundles, HostedPlugin, testing::ValuesIn (vorl::test::builtFormats()), vorl::test::formatName);
