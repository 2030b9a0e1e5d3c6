/*
 * Drives the processor the way a host does, with bus layouts, parameter changes, processed and
 * bypassed blocks, and saved states. Most tests take a prepared instance from makeProcessor and
 * send audio through process, which works in place on the caller's buffer. The state tests build
 * XML with stateWith and its variations and turn it into bytes with bytesOf, or use wrapped for
 * text that has to arrive exactly as typed. Results are read from the parameter, from the engine
 * and from a fresh save, and these have to agree. Order matters in the state tests: a save is
 * checked straight after a restore, and the engine only after the next block or preparation.
 */
#include "CreateEditor.h"
#include "StateText.h"
#include "VorlProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace
{
using Set = juce::AudioChannelSet;

// Returns an instance ready for process. The layout is set before preparation, so the engine is
// prepared for the channels it will get. The check is an EXPECT because an ASSERT cannot be used
// in a function that returns a value.
std::unique_ptr<VorlProcessor> makeProcessor (double rate = 48000.0, int block = 512, Set set = Set::stereo())
{
    auto p = std::make_unique<VorlProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    EXPECT_TRUE (p->setBusesLayout (layout));
    p->setRateAndBufferSizeDetails (rate, block);
    p->prepareToPlay (rate, block);
    return p;
}

// Reads a save back through the framework's own unwrapping. The result is null when the bytes do
// not hold readable XML, which expectSaved checks before it looks inside.
std::unique_ptr<juce::XmlElement> savedXml (VorlProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

// Takes the same way in as a host, wrapped bytes rather than XML, so the processor's own reading
// of the text is part of what is tested.
void restore (VorlProcessor& p, const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

// The knob is text here so that a state can carry values such as "nan" or "-21,5". A null pointer
// leaves an attribute out, while "" writes an empty one; the restore cases use both. PARAM has to
// stay the first child, because the float overload finds it by index.
juce::XmlElement stateWith (const juce::String& knob, const char* partLevelDb, const char* partSeconds)
{
    juce::XmlElement xml ("STATE");
    auto* param = xml.createNewChildElement ("PARAM");
    param->setAttribute ("id", "vorl");
    param->setAttribute ("value", knob);
    if (partLevelDb != nullptr)
        xml.setAttribute ("partLevelDb", partLevelDb);
    if (partSeconds != nullptr)
        xml.setAttribute ("partSeconds", partSeconds);
    return xml;
}

// Lets the framework write the number as text. The empty juce::String selects the text overload,
// and its placeholder value is then overwritten.
juce::XmlElement stateWith (float knob, const char* partLevelDb, const char* partSeconds)
{
    auto xml = stateWith (juce::String(), partLevelDb, partSeconds);
    xml.getChildElement (0)->setAttribute ("value", knob);
    return xml;
}

// The raw value is in the parameter's own units, 0 to 100, and not the normalised 0 to 1 that a
// host sends.
float knobOf (VorlProcessor& p)
{
    return p.parameterStore.getRawParameterValue ("vorl")->load();
}

void process (VorlProcessor& p, juce::AudioBuffer<float>& buffer, bool bypassed = false)
{
    juce::MidiBuffer midi;
    if (bypassed)
        p.processBlockBypassed (buffer, midi);
    else
        p.processBlock (buffer, midi);
}
} // namespace

// Pins what a host can ask of a processor that has never been prepared. The latency in particular
// has to be right before the first prepareToPlay.
TEST (Processor, ParameterAndFixedAnswers)
{
    VorlProcessor p;
    auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (p.parameterStore.getParameter ("vorl"));
    ASSERT_NE (parameter, nullptr);
    EXPECT_EQ (parameter->getName (100), "Vorl");
    EXPECT_EQ (parameter->range.start, 0.0f);
    EXPECT_EQ (parameter->range.end, 100.0f);
    EXPECT_EQ (parameter->range.interval, 0.1f);
    EXPECT_EQ (parameter->range.skew, 1.0f);
    EXPECT_EQ (parameter->get(), 35.0f);
    EXPECT_EQ (parameter->getLabel(), "");
    EXPECT_TRUE (parameter->isAutomatable());
    // getText takes a normalised value, hence the conversion, and is called through the base class
    // because AudioParameterFloat overrides it as private. Whole numbers appear without a decimal.
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (parameter)->getText (parameter->convertTo0to1 (35.0f), 2), "35");
    // The second argument is a maximum length, yet the four characters of "72.5" are expected
    // whole when 2 is passed.
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (parameter)->getText (parameter->convertTo0to1 (72.5f), 2), "72.5");
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (parameter)->getText (parameter->convertTo0to1 (0.0f), 1), "0");

    EXPECT_EQ (p.getName(), "Vorl");
    EXPECT_EQ (p.getLatencySamples(), 47);
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi() || p.producesMidi() || p.isMidiEffect());
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_FALSE (p.hasEditor());  // until the plug-in entry installs the editor
    vorl::installEditor (p);
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);

    // The latency is a fixed count of samples, so it must not follow the rate. A rate of 0 must
    // leave it at 47 as well.
    for (const auto rate : { 44100.0, 192000.0, 0.0 })
    {
        p.prepareToPlay (rate, 256);
        EXPECT_EQ (p.getLatencySamples(), 47) << rate;
    }
}

TEST (Processor, AcceptsOnlyMatchingMonoOrStereo)
{
    // Equal input and output sets are not enough: 5.1 to 5.1 and disabled to disabled match and
    // are still refused. The question is put without applying the layout, so one processor can
    // serve all cases.
    struct Case { Set in, out; bool accepted; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::disabled(), Set::disabled(), false },
    };
    VorlProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

// A block without samples still counts as a block, so whoever watches the counter sees the
// processor running, and the reduction published for it is 0 dB.
TEST (Processor, EmptyBlockCountsAndPublishesNoReduction)
{
    auto p = makeProcessor();
    juce::AudioBuffer<float> empty (2, 0);
    const auto before = p->blockCounter.load();
    process (*p, empty);
    EXPECT_EQ (p->blockCounter.load(), before + 1);
    EXPECT_EQ (p->lastBlockReductionDb.load(), 0.0f);
}

TEST (Processor, ImpulsesStayAlignedAcrossBypassSwitches)
{
    // Sparse impulses through alternating processed and bypassed blocks: every one must come out
    // exactly 47 samples later, whichever path carried it.
    for (const auto block : { 1, 47, 48, 1000 })
    {
        auto p = makeProcessor (48000.0, block);
        const auto length = 6000;
        juce::AudioBuffer<float> signal (2, length);
        signal.clear();
        // The impulses stand 157 samples apart, more than the 120 samples searched below, so one
        // search window never holds the arrivals of two impulses.
        for (auto i = 13; i < length; i += 157)
            for (auto c = 0; c < 2; ++c)
                signal.setSample (c, i, 0.05f);
        auto output = signal;

        // Switch in runs of about 300 samples. Back from bypass, the processed path resumes from
        // the filter state it froze at, so the first outputs after such a switch are left out.
        std::vector<int> resumes;
        auto wasBypassed = false;
        for (auto offset = 0; offset < length; offset += block)
        {
            const auto n = std::min (block, length - offset);
            // A switch can only fall on a block boundary. With blocks of 1000, the ones starting
            // at 1000 and 4000 are bypassed, since 1000 / 300 = 3 and 4000 / 300 = 13 are odd.
            const auto bypassed = (offset / 300) % 2 == 1;
            if (wasBypassed && ! bypassed)
                resumes.push_back (offset);
            wasBypassed = bypassed;
            // The view refers to output's memory, so each block is replaced in place and the
            // pieces join into one continuous signal.
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, offset, n);
            process (*p, view, bypassed);
        }

        // Impulses whose delayed copy would fall past the end are not checked: the one at 5979
        // would arrive at 6026, beyond the 6000 samples.
        for (auto i = 13; i + 47 < length; i += 157)
        {
            const auto arrives = i + 47;
            // With blocks of 48 the first return from bypass is at 624, so arrivals from 564 to
            // 723 are skipped. That drops the impulse at 641, which arrives at 688, and keeps its
            // neighbours arriving at 531 and 845.
            if (std::any_of (resumes.begin(), resumes.end(), [arrives] (int r) { return arrives >= r - 60 && arrives < r + 100; }))
                continue;
            const auto* out = output.getReadPointer (0);
            auto peak = i;
            // The strict comparison keeps the earliest of equal peaks, and a silent output would
            // leave peak at i, which fails the check below.
            for (auto j = i; j < std::min (length, i + 120); ++j)
                if (std::abs (out[j]) > std::abs (out[peak]))
                    peak = j;
            ASSERT_EQ (peak, i + 47) << "block " << block << ", impulse at " << i;
        }
    }
}

TEST (Processor, BypassedBlocksMoveTheCounterButRaiseNoMaximum)
{
    auto p = makeProcessor();
    juce::AudioBuffer<float> loud (2, 256);
    for (auto c = 0; c < 2; ++c)
        for (auto i = 0; i < 256; ++i)
            loud.setSample (c, i, 0.8f * std::sin (0.05f * static_cast<float> (i)));

    // A processed block comes first to show that the maximum does move for this signal. Without
    // it, the zeros expected after bypass would prove nothing.
    process (*p, loud);
    EXPECT_GT (p->peakInputLevel.exchange (0.0f), 0.7f);
    // The exchange takes the maximum and clears it in one step. Both maxima have to start from 0,
    // or the values left by the processed block would show up after the bypassed ones.
    p->peakReductionDb.exchange (0.0f);

    const auto before = p->blockCounter.load();
    for (auto i = 0; i < 5; ++i)
        process (*p, loud, true);
    EXPECT_EQ (p->blockCounter.load(), before + 5);
    EXPECT_EQ (p->peakInputLevel.exchange (0.0f), 0.0f);
    EXPECT_EQ (p->peakReductionDb.exchange (0.0f), 0.0f);
    // Unlike the two maxima, this value belongs to the latest block alone, so it is read without
    // being cleared.
    EXPECT_EQ (p->lastBlockReductionDb.load(), 0.0f);
}

TEST (Processor, LongBlocksMatchHostBlocksOf64)
{
    // The right channel has twice the frequency of the left, so swapped or merged channels would
    // show up in the comparison.
    juce::AudioBuffer<float> signal (2, 1000);
    for (auto c = 0; c < 2; ++c)
        for (auto i = 0; i < 1000; ++i)
            signal.setSample (c, i, 0.3f * std::sin (0.02f * static_cast<float> (i * (c + 1))));

    auto whole = signal;
    auto pieces = signal;
    auto a = makeProcessor (48000.0, 1000);
    auto b = makeProcessor (48000.0, 64);
    process (*a, whole);
    // 1000 samples make 15 blocks of 64 and a last one of 40. The pieces have to equal the whole
    // bit for bit, which requires filter, delay and gain state to carry across each boundary
    // unchanged.
    for (auto offset = 0; offset < 1000; offset += 64)
    {
        juce::AudioBuffer<float> view (pieces.getArrayOfWritePointers(), 2, offset, std::min (64, 1000 - offset));
        process (*b, view);
    }
    for (auto c = 0; c < 2; ++c)
        for (auto i = 0; i < 1000; ++i)
            ASSERT_EQ (whole.getSample (c, i), pieces.getSample (c, i)) << c << ":" << i;
}

// One bad sample per channel in otherwise silent input has to act like silence. The output is
// compared with exactly 0, which is stricter than finite.
TEST (Processor, NonFiniteInputComesOutFinite)
{
    auto p = makeProcessor();
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 20, std::numeric_limits<float>::infinity());
    process (*p, buffer);
    // With 47 samples of delay the bad samples would already leave in the first block. The second,
    // silent block shows that nothing of them stays behind in the filters or the learned level.
    juce::AudioBuffer<float> next (2, 512);
    next.clear();
    process (*p, next);
    for (auto* b : { &buffer, &next })
        for (auto c = 0; c < 2; ++c)
            for (auto i = 0; i < 512; ++i)
                ASSERT_EQ (b->getSample (c, i), 0.0f);
}

namespace
{
juce::MemoryBlock bytesOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// Plain text with its closing zero and no wrapper header, for bytes that are not a saved state at
// all.
juce::MemoryBlock bytesOf (const char* text)
{
    return { text, std::strlen (text) + 1 };
}

juce::MemoryBlock saveOf (VorlProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// The engine's learned level and knob: the one place these tests look inside the processor.
struct EngineView
{
    float partLevelDb;
    double partSeconds;
    // This is the engine's gliding knob, which can lag behind the parameter for a while after a
    // change.
    float knobValue;
};

EngineView engineOf (const VorlProcessor& p)
{
    const auto& e = p.engineState();
    return { e.readout().partLevelDb, e.readout().partSeconds, e.knob() };
}

// What a save holds of the part level: nothing, or a level and its duration.
struct Saved
{
    // While this is false, expectSaved ignores the two numbers and requires both attributes to be
    // absent.
    bool present = false;
    double levelDb = 0.0, seconds = 0.0;
};
constexpr Saved noLevel {};

// Makes a new save on each call, so it can be used before and after a block. The levels are
// compared exactly; values such as -21.5 and -19.25 have exact binary forms and come through
// float, text and double unchanged.
void expectSaved (VorlProcessor& p, const Saved& expected, const char* when)
{
    SCOPED_TRACE (when);
    const auto xml = savedXml (p);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("STATE"));
    // Level and duration are written together or not at all; one without the other would not
    // restore as a level.
    EXPECT_EQ (xml->hasAttribute ("partLevelDb"), expected.present);
    EXPECT_EQ (xml->hasAttribute ("partSeconds"), expected.present);
    if (expected.present)
    {
        EXPECT_EQ (xml->getDoubleAttribute ("partLevelDb"), expected.levelDb);
        EXPECT_EQ (xml->getDoubleAttribute ("partSeconds"), expected.seconds);
    }
}

// Adds three kinds of foreign content: an attribute on the root, a child element with text, and a
// second PARAM with another id. The last must not be mistaken for the knob.
juce::XmlElement withUnknownParts (juce::XmlElement xml)
{
    xml.setAttribute ("writtenBy", "a later version");
    xml.createNewChildElement ("NOTES")->addTextElement ("verse take 3");
    auto* unknown = xml.createNewChildElement ("PARAM");
    unknown->setAttribute ("id", "drive");
    unknown->setAttribute ("value", 3.0);
    return xml;
}

// Text in the framework's binary wrapper, as a state that no XmlElement could have written.
juce::MemoryBlock wrapped (const std::string& text)
{
    juce::MemoryBlock block;
    // The header is two 32-bit words, stored low byte first on any machine, followed by the text.
    // The length written here counts the closing zero, so a text of 7 characters is announced as
    // 8.
    const auto magic = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (0x21324356));
    const auto length = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (text.size() + 1));
    block.append (&magic, 4);
    block.append (&length, 4);
    block.append (text.c_str(), text.size() + 1);
    return block;
}

std::string repeated (const std::string& text, int times)
{
    std::string result;
    // Reserving first avoids repeated regrowth: 4,000,000 copies of "<a/>" come to 16 million
    // bytes.
    result.reserve (text.size() * static_cast<std::size_t> (times));
    for (auto i = 0; i < times; ++i)
        result += text;
    return result;
}

// A state `levels` elements deep: the root with the parameter and a chain of notes.
juce::XmlElement nestedState (int levels, float knob, const char* partLevelDb, const char* partSeconds)
{
    auto xml = stateWith (knob, partLevelDb, partSeconds);
    auto* at = &xml;
    // The root counts as level 1, so a value of 3 gives STATE, NOTE, NOTE. Each new element
    // becomes the parent of the next, while PARAM stays beside the chain as the root's first
    // child.
    for (auto level = 1; level < levels; ++level)
        at = at->createNewChildElement ("NOTE");
    return xml;
}

// A state whose text in the binary wrapper is `bytes` long (the wrapper's length, without its zero).
juce::XmlElement longState (int bytes, float knob, const char* partLevelDb, const char* partSeconds)
{
    const auto withNote = [&] (int length) {
        auto xml = stateWith (knob, partLevelDb, partSeconds);
        xml.createNewChildElement ("NOTES")->addTextElement (juce::String::repeatedString ("x", length));
        return xml;
    };
    // A sample state with a one-character note is measured, then 10 bytes are taken off: 8 of
    // header, the closing zero and that one character. If the sample took 210 bytes, bare would be
    // 200, and a state of 1000 bytes would get a note of 800. The limit cases depend on this being
    // exact to the byte.
    const auto bare = static_cast<int> (bytesOf (withNote (1)).getSize()) - 10;
    return withNote (bytes - bare);
}

juce::XmlElement withVersion (juce::XmlElement xml, const char* version)
{
    xml.setAttribute ("formatVersion", version);
    return xml;
}

// A processor plays the states of `learned` (each restored, then a block), then takes the case's
// restores and one block of silence, or, when `beforePreparation`, takes them unprepared and is
// then prepared. The save is checked straight after the restores and again after the block.
struct RestoreCase
{
    const char* what;
    // Each learned state is followed by a block, so it reaches the engine. The restored ones
    // follow each other with no block between them. Cases with beforePreparation leave learned
    // empty, because playing needs a prepared processor.
    std::vector<juce::MemoryBlock> learned, restored;
    // The parameter's value after the last restore, in units of 0 to 100. It must hold both before
    // and after the block.
    float knob;
    // An empty optional means the engine's value is not checked for this case.
    std::optional<float> engineLevelDb;
    std::optional<double> engineSeconds;
    // savedAtOnce applies while the restored level may still be waiting for the engine, savedAfter
    // once the engine has taken it. In the table the two agree, so a save does not depend on
    // whether audio has run in between.
    Saved savedAtOnce, savedAfter;
    bool beforePreparation = false;
    // Given only in the cases that prepare after restoring. In the others a single block of 64
    // samples would leave the knob in the middle of its glide, with no round number to expect.
    std::optional<float> engineKnob = std::nullopt;
};
} // namespace

// Every way the process sets the knob: as a host does, as the framework's wrappers do (the value,
// then the listeners) and by assignment. A NaN leaves it at 35 before playing and at its last
// number while playing; the engine, the parameter and the next save all keep that number.
TEST (Processor, KnobThatIsNotANumberStaysAtItsLastNumber)
{
    // Being constexpr, the value can be used in the lambdas below without a capture.
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    const std::function<void (juce::AudioParameterFloat&)> paths[] = {
        [] (juce::AudioParameterFloat& knob) { knob.setValueNotifyingHost (nan); },
        [] (juce::AudioParameterFloat& knob) {
            // AudioParameterFloat overrides setValue as private, so the call goes through the base
            // class. It stores the value without telling anyone, and the next line informs the
            // listeners separately, as a wrapper does.
            static_cast<juce::AudioProcessorParameter&> (knob).setValue (nan);
            knob.sendValueChangedMessageToListeners (nan);
        },
        [] (juce::AudioParameterFloat& knob) { knob = nan; },
    };

    juce::AudioBuffer<float> buffer (2, 256);
    const auto play = [&buffer] (VorlProcessor& p) {
        // The signal is written afresh each time because processing replaces it.
        for (auto c = 0; c < 2; ++c)
            for (auto i = 0; i < 256; ++i)
                buffer.setSample (c, i, 0.5f * std::sin (0.03f * static_cast<float> (i)));
        process (p, buffer);
        for (auto c = 0; c < 2; ++c)
            for (auto i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
    };

    for (const auto playing : { false, true })
        for (auto path = 0; path < static_cast<int> (std::size (paths)); ++path)
        {
            SCOPED_TRACE (testing::Message() << "path " << path << (playing ? " while playing" : " before playing"));
            auto p = makeProcessor();
            const auto expected = playing ? 72.5f : 35.0f;
            if (playing)
            {
                // Without the preparation that follows, a block of 256 samples at 48 kHz would
                // cover only about 23 % of the glide from 35, ending near 43.8, and the exact
                // check on the engine's knob would fail.
                p->knobParameter().setValueNotifyingHost (0.725f);
                p->prepareToPlay (48000.0, 256);   // the knob rests there, without a glide
                play (*p);
            }
            paths[path] (p->knobParameter());
            play (*p);
            EXPECT_EQ (knobOf (*p), expected);
            EXPECT_EQ (p->knobParameter().get(), expected);
            EXPECT_EQ (p->engineState().knob(), expected);
            // The text in the save has to parse back to the same number, so a "nan" cannot reach a
            // session file through the store.
            EXPECT_EQ (vorl::numberIn (savedXml (*p)->getChildByAttribute ("id", "vorl")->getStringAttribute ("value")), expected);
        }
}

// A save names its format; the attributes and elements a newer one holds beyond ours are saved
// again (text inside elements is not kept by the store's tree, as before).
TEST (ProcessorState, SavesItsFormatAndKeepsWhatItDoesNotKnow)
{
    auto p = makeProcessor();
    EXPECT_EQ (savedXml (*p)->getIntAttribute ("formatVersion"), VorlProcessor::stateFormatVersion);

    // The restored state claims format 7, but the next save must carry this processor's own
    // number, since it is this processor that writes it.
    restore (*p, withVersion (withUnknownParts (stateWith (64.5f, "-19.25", "6")), "7"));
    const auto saved = savedXml (*p);
    EXPECT_EQ (saved->getIntAttribute ("formatVersion"), VorlProcessor::stateFormatVersion);
    EXPECT_EQ (saved->getStringAttribute ("writtenBy"), "a later version");
    EXPECT_NE (saved->getChildByName ("NOTES"), nullptr);
    EXPECT_NE (saved->getChildByAttribute ("id", "drive"), nullptr);

    // A missing version and one that is not a number both read as 0, and 2.5 keeps its fraction
    // instead of being cut to 2.
    struct Case { const char* version; double read; };
    for (const auto& c : { Case { nullptr, 0.0 }, Case { "1", 1.0 }, Case { "7", 7.0 }, Case { "2.5", 2.5 }, Case { "new", 0.0 } })
    {
        auto xml = stateWith (50.0f, nullptr, nullptr);
        if (c.version != nullptr)
            xml.setAttribute ("formatVersion", c.version);
        EXPECT_EQ (VorlProcessor::formatVersionOf (xml), c.read) << (c.version != nullptr ? c.version : "none");
    }
}

TEST (ProcessorState, RestoresTable)
{
    // The common starting point: knob 60, level -24 dB, 3 seconds. A case whose restores must
    // change nothing expects exactly these numbers again.
    const auto learned = bytesOf (stateWith (60.0f, "-24", "3"));
    // Within a case the restores carry different knobs, so the expected number tells which was
    // taken last: 20, 21, 22 must end at 22. Clamping works the same way: -95 dB and 60 s become
    // -80 and 10, and 20 dB and 11 s become 6 and 10. A new engine stands at -18 dB with 0
    // seconds, and then a save holds no level. The framework's tree reads base64:value as value,
    // so that state names the attribute twice as well.
    const RestoreCase cases[] = {
        { "nothing learned saves no part level", {}, {}, 35.0f, std::nullopt, std::nullopt, noLevel, noLevel },
        { "a save without a level leaves the engine's level alone", { bytesOf (stateWith (50.0f, "-30", "2")) },
          { saveOf (*makeProcessor()) }, 35.0f, -30.0f, 2.0, { true, -30.0, 2.0 }, { true, -30.0, 2.0 } },
        { "a restored level is saved again and reaches the engine", {}, { bytesOf (stateWith (72.5f, "-21.5", "4")) },
          72.5f, -21.5f, 4.0, { true, -21.5, 4.0 }, { true, -21.5, 4.0 } },
        { "a restore before preparation is taken by the preparation", {}, { bytesOf (stateWith (10.0f, "-12", "9")) },
          10.0f, -12.0f, 9.0, { true, -12.0, 9.0 }, { true, -12.0, 9.0 }, true, 10.0f },
        { "not XML, nothing, and XML under another tag change nothing", { learned },
          { bytesOf ("definitely not a saved state"), {}, bytesOf (juce::XmlElement ("OTHER")) },
          60.0f, -24.0f, 3.0, { true, -24.0, 3.0 }, { true, -24.0, 3.0 } },
        { "no duration, a duration of 0, or a level not a number: only the knob is restored", { learned },
          { bytesOf (stateWith (20.0f, "-40", nullptr)), bytesOf (stateWith (21.0f, "-40", "0")),
            bytesOf (stateWith (22.0f, "nan", "5")) },
          22.0f, -24.0f, 3.0, { true, -24.0, 3.0 }, { true, -24.0, 3.0 } },
        { "out-of-range values are clamped at once, as the engine takes them; the later of two restores wins", { learned },
          { bytesOf (stateWith (30.0f, "-10", "2")), bytesOf (stateWith (31.0f, "-95", "60")) },
          31.0f, -80.0f, 10.0, { true, -80.0, 10.0 }, { true, -80.0, 10.0 } },
        { "a level above 6 dB is clamped at once too", { learned }, { bytesOf (stateWith (32.0f, "20", "11")) },
          32.0f, 6.0f, 10.0, { true, 6.0, 10.0 }, { true, 6.0, 10.0 } },
        { "unknown attributes and children are accepted", {}, { bytesOf (withUnknownParts (stateWith (64.5f, "-19.25", "6"))) },
          64.5f, -19.25f, 6.0, { true, -19.25, 6.0 }, { true, -19.25, 6.0 } },
        { "a newer format restores what it holds of ours", {},
          { bytesOf (withVersion (withUnknownParts (stateWith (64.5f, "-19.25", "6")), "7")) },
          64.5f, -19.25f, 6.0, { true, -19.25, 6.0 }, { true, -19.25, 6.0 } },
        { "a knob that is not a number stays where it played; the state's level is restored", { learned },
          { bytesOf (stateWith ("nan", "-30", "2")), bytesOf (stateWith ("NaN", nullptr, nullptr)),
            bytesOf (stateWith ("-nan", nullptr, nullptr)), bytesOf (stateWith ("inf", nullptr, nullptr)),
            bytesOf (stateWith ("-inf", nullptr, nullptr)), bytesOf (stateWith ("abc", nullptr, nullptr)),
            bytesOf (stateWith ("", nullptr, nullptr)), bytesOf (stateWith ("1e999", nullptr, nullptr)),
            bytesOf (stateWith ("-21,5", nullptr, nullptr)) },
          60.0f, -30.0f, 2.0, { true, -30.0, 2.0 }, { true, -30.0, 2.0 } },
        { "a knob that is not a number leaves a new instance at 35", {}, { bytesOf (stateWith ("nan", nullptr, nullptr)) },
          35.0f, -18.0f, 0.0, noLevel, noLevel, true, 35.0f },
        { "a child of any kind may name the knob", { learned }, { wrapped ("<STATE><KNOB id=\"vorl\" value=\"nan\"/></STATE>") },
          60.0f, -24.0f, 3.0, { true, -24.0, 3.0 }, { true, -24.0, 3.0 } },
        { "an attribute named twice in an element is not XML: refused whole", { learned },
          { wrapped ("<STATE partLevelDb=\"-30\" partSeconds=\"2\" partSeconds=\"x\"><PARAM id=\"vorl\" value=\"50\"/></STATE>"),
            wrapped ("<STATE><PARAM id=\"other\" id=\"vorl\" value=\"50\" value=\"nan\"/></STATE>"),
            wrapped ("<STATE><PARAM id=\"vorl\" value=\"50\" base64:value=\""
                     + juce::MemoryBlock ("nan", 3).toBase64Encoding().toStdString() + "\"/></STATE>") },
          60.0f, -24.0f, 3.0, { true, -24.0, 3.0 }, { true, -24.0, 3.0 } },
        { "malformed and non-finite levels and durations count as missing", { learned },
          { bytesOf (stateWith (20.0f, "loud", "4")), bytesOf (stateWith (21.0f, "-21,5", "4")),
            bytesOf (stateWith (22.0f, "-20", "abc")), bytesOf (stateWith (23.0f, "-20", "")),
            bytesOf (stateWith (24.0f, "1e999", "4")), bytesOf (stateWith (25.0f, "-20", "1e999")),
            bytesOf (stateWith (26.0f, "-20", "inf")), bytesOf (stateWith (27.0f, "", "4")) },
          27.0f, -24.0f, 3.0, { true, -24.0, 3.0 }, { true, -24.0, 3.0 } },
        { "a state as deep as the limit restores", { learned }, { bytesOf (nestedState (vorl::maxStateDepth, 10.0f, "-30", "2")) },
          10.0f, -30.0f, 2.0, { true, -30.0, 2.0 }, { true, -30.0, 2.0 } },
        { "a state as long as the limit restores", { learned }, { bytesOf (longState (vorl::maxStateTextBytes, 11.0f, "-31", "3")) },
          11.0f, -31.0f, 3.0, { true, -31.0, 3.0 }, { true, -31.0, 3.0 } },
        { "states nested too deep or too long are refused whole", { learned },
          { bytesOf (nestedState (vorl::maxStateDepth + 1, 10.0f, "-30", "2")), 
            wrapped ("<STATE partLevelDb=\"-30\" partSeconds=\"2\">" + repeated ("<a>", 60000) + "<PARAM id=\"vorl\" value=\"10\"/>"
                     + repeated ("</a>", 60000) + "</STATE>"),
            bytesOf (longState (vorl::maxStateTextBytes + 1, 11.0f, "-31", "3")), 
            wrapped ("<STATE partLevelDb=\"-31\" partSeconds=\"3\"><PARAM id=\"vorl\" value=\"11\"/>" + repeated ("<a/>", 4'000'000) + "</STATE>") },
          60.0f, -24.0f, 3.0, { true, -24.0, 3.0 }, { true, -24.0, 3.0 } },
    };

    // Silence leaves the learned level and duration alone, so the numbers expected after the block
    // are still those of the restore.
    juce::AudioBuffer<float> silence (2, 64);
    const auto play = [&] (VorlProcessor& p) {
        silence.clear();
        process (p, silence);
    };
    // Hands over the bytes exactly as stored, with no pass through XmlElement that could tidy them
    // or reject them earlier.
    const auto take = [] (VorlProcessor& p, const juce::MemoryBlock& state) {
        p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // An unprepared instance keeps what it is given until prepareToPlay, which takes the place
        // of the block further down.
        auto p = c.beforePreparation ? std::make_unique<VorlProcessor>() : makeProcessor();
        for (const auto& state : c.learned)
        {
            take (*p, state);
            play (*p);
        }
        // No audio runs between these restores, so a later level must replace one still waiting,
        // and a state without a level must leave the waiting one in place.
        for (const auto& state : c.restored)
            take (*p, state);
        EXPECT_EQ (knobOf (*p), c.knob);
        // Checked before any block: a host may save right after loading, and the level has to be
        // in that save although no audio has run.
        expectSaved (*p, c.savedAtOnce, "at once");
        EXPECT_EQ (vorl::numberIn (savedXml (*p)->getChildByAttribute ("id", "vorl")->getStringAttribute ("value")), c.knob);

        if (c.beforePreparation)
            p->prepareToPlay (44100.0, 128);
        else
            play (*p);
        const auto engine = engineOf (*p);
        // With an empty optional, value_or puts the engine's own value on both sides, so the
        // comparison holds by itself.
        EXPECT_EQ (c.engineLevelDb.value_or (engine.partLevelDb), engine.partLevelDb);
        EXPECT_EQ (c.engineSeconds.value_or (engine.partSeconds), engine.partSeconds);
        EXPECT_EQ (c.engineKnob.value_or (engine.knobValue), engine.knobValue);
        EXPECT_EQ (knobOf (*p), c.knob);
        expectSaved (*p, c.savedAfter, "after a block");
    }
}

// Each text goes into a correct wrapper, so only the XML is at fault. Finishing at all is part of
// the test, since some of these texts could keep a reader in an endless loop.
TEST (ProcessorState, TextsThatLeadTheXmlReaderAstrayAreRefusedUnread)
{
    // The framework's readers would read past the end of the first, loop for ever on the next
    // two, overflow on the exponents of the next two, miscount the overlong and surrogate
    // characters of the next two, step over the end after the cut reference, take the next two
    // references for characters they are not and read the last reference's name as an element;
    // such states are ignored like any unreadable one.
    const char* const texts[] = {
        "<STATE partLevelDb=\"-20\" partSeconds=\"2\"><PARAM id=\"vorl\" value=\"5\xf0",
        "<STATE><?p?>x<PARAM id=\"vorl\" value=\"20\"/></STATE>",
        "<?xml version=\"1.0\"?> <STATE partLevelDb=\"-20\" partSeconds=\"2\"><A><?\?>?\?A><A><A></STATE>",
        "<STATE partLevelDb=\"0e308\" partSeconds=\"1e1111111111111\"><PARAM id=\"vorl\" value=\"20\"/></STATE>",
        "<STATE><PARAM id=\"vorl\" value=\"2E-0000000000000009\"/></STATE>",
        "<STATE partLevelDb=\"-20\" partSeconds=\"2\" note=\"\xe0\x8f\x9e\"><PARAM id=\"vorl\" value=\"20\"/></STATE>",
        "<STATE partLevelDb=\"-20\" partSeconds=\"2\" note=\"\xed\xa0\x80\"><PARAM id=\"vorl\" value=\"20\"/></STATE>",
        "<STATE partLevelDb=\"-20\" partSeconds=\"2\"><PARAM id=\"vorl\" value=\"20\"/>&#x3",
        "<STATE partLevelDb=\"-20\" partSeconds=\"2\" note=\"&#xd800;\"><PARAM id=\"vorl\" value=\"20\"/></STATE>",
        "<STATE partLevelDb=\"-20\" partSeconds=\"2\" note=\"&#1a;\"><PARAM id=\"vorl\" value=\"20\"/></STATE>",
        "<STATE partLevelDb=\"-20\" partSeconds=\"2\">&<PARAM id=\"vorl\" value=\"20\"/>;</STATE>",
    };
    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        auto p = makeProcessor();
        // The knob at 40 and the level at -25 differ from the values in the texts, so even a
        // partly accepted state would be noticed.
        restore (*p, stateWith (40.0f, "-25", "3"));
        const auto block = wrapped (text);
        p->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        EXPECT_EQ (knobOf (*p), 40.0f);
        // No block has been played, so this also shows that the level still waiting from the first
        // restore survives the refused one.
        EXPECT_EQ (savedXml (*p)->getDoubleAttribute ("partLevelDb"), -25.0);
    }

    // A state of our own, declaration and characters beyond ASCII included, still restores.
    auto p = makeProcessor();
    // A second processor writes the state, so the text read back is what the plug-in itself
    // produces and not one typed here.
    auto source = makeProcessor();
    auto withText = stateWith (61.5f, "-22", "5");
    // The note holds characters of two, three and four bytes in UTF-8, along with a line break, a
    // tab, quotes, an ampersand and angle brackets. A check that is too strict on bytes or
    // references would refuse this ordinary state.
    withText.setAttribute ("note", juce::String::fromUTF8 ("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb8\nline\ttwo & \"quoted\" <tagged> 'it'"));
    restore (*source, withText);
    juce::MemoryBlock saved;
    source->getStateInformation (saved);
    // The text starts after the 8 header bytes. Finding "&#10;" proves that the state contains a
    // numeric reference, so the restore below also covers the valid form of what the bad texts
    // misuse.
    ASSERT_TRUE (juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, static_cast<int> (saved.getSize()) - 8).contains ("&#10;"))
        << "the line break is written as a reference";
    p->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    // A new instance stands at 35, so 61.5 can only have come from the saved state.
    EXPECT_EQ (knobOf (*p), 61.5f);
}
