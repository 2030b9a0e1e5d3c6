// Many instances in one process, as in a session with a Vorl on every guitar track.

#include "MessageLoop.h"
#include "CreateEditor.h"
#include "VorlProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <thread>

namespace
{
// Builds a repeatable two-channel test signal. The seed fixes each random draw, so equal length
// and seed give bit-identical buffers; the tests that compare outputs with memcmp rely on this
// when they generate the same input twice.
juce::AudioBuffer<float> pluckedSignal (int length, int seed)
{
    juce::AudioBuffer<float> x (2, length);
    juce::Random random (seed);
    auto envelope = 0.0f;
    for (auto i = 0; i < length; ++i)
    {
        // A new pluck starts every 12000 samples, a quarter second at 48 kHz. Index 0 counts too,
        // so the envelope has a level between 0.3 and 0.9 from the first sample.
        if (i % 12000 == 0)
            envelope = 0.3f + 0.6f * random.nextFloat();
        // Over one pluck this multiplies up to 0.99985^12000, about 0.165, so the level falls by
        // roughly 15.6 dB before the next one.
        envelope *= 0.99985f;
        // Channel 1 runs at 1.5 times the frequency of channel 0 (about 229 Hz against 153 Hz at
        // 48 kHz), so swapped or merged channels show up. The noise takes one draw per channel and
        // sample, which makes the loop order part of the repeatable signal.
        for (auto c = 0; c < 2; ++c)
            x.setSample (c, i, envelope * std::sin (0.02f * static_cast<float> (i) * (1.0f + 0.5f * static_cast<float> (c)))
                                   + 0.02f * (random.nextFloat() - 0.5f));
    }
    return x;
}

// Processes the audio in place, so the caller's input is gone afterwards. The buffer needs two
// channels, and block must be positive or the loop would not advance.
void render (VorlProcessor& p, juce::AudioBuffer<float>& audio, int block)
{
    juce::MidiBuffer midi;
    for (auto offset = 0; offset < audio.getNumSamples(); offset += block)
    {
        // The view points into the caller's memory and copies nothing. The last block is cut to
        // what is left: 288000 samples in blocks of 512 give 562 full blocks and one of 256.
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, offset, std::min (block, audio.getNumSamples() - offset));
        p.processBlock (view, midi);
    }
}

// Returns an instance ready to play at 48 kHz. The knob is given on its 0 to 100 scale and divided
// down because the parameter call takes a normalised 0 to 1 value. It is set before prepareToPlay,
// so preparation already sees it.
std::unique_ptr<VorlProcessor> prepared (float knob)
{
    auto p = std::make_unique<VorlProcessor>();
    vorl::installEditor (*p);
    p->parameterStore.getParameter ("vorl")->setValueNotifyingHost (knob / 100.0f);
    p->setRateAndBufferSizeDetails (48000.0, 256);
    p->prepareToPlay (48000.0, 256);
    return p;
}

// Reads the resident set size from Linux's proc file system. Where that file or entry does not
// exist the result is 0, and a difference of two readings is then 0 as well.
long residentKilobytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    // rfind with position 0 matches only at the start of the line. The six characters of the label
    // are dropped, and stol skips the blanks before the number and stops at the unit after it.
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stol (line.substr (6));
    return 0;
}
} // namespace

TEST (ManyInstances, SixteenOnParallelThreadsMatchOneAtATime)
{
    constexpr auto count = 16;
    const auto length = 48000 * 2;
    std::vector<std::unique_ptr<VorlProcessor>> processors;
    std::vector<juce::AudioBuffer<float>> parallel;
    for (auto i = 0; i < count; ++i)
    {
        // Knobs run from 0 to 97.5 in steps of 6.5, and each instance has its own seed. Both
        // vectors are complete before a thread starts, so no element moves while a thread is using
        // it.
        processors.push_back (prepared (static_cast<float> (i) * 6.5f));
        parallel.push_back (pluckedSignal (length, i));
    }

    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it; the vectors are
    // captured by reference and outlive the threads, which are joined below.
    for (auto i = 0; i < count; ++i)
        threads.emplace_back ([&, i] { render (*processors[static_cast<std::size_t> (i)], parallel[static_cast<std::size_t> (i)], 256); });
    for (auto& t : threads)
        t.join();

    for (auto i = 0; i < count; ++i)
    {
        // A fresh instance with the same knob and the same input gives the reference. Bits are
        // compared, not values within a tolerance, so state shared between the parallel instances
        // would show even as a rounding difference.
        auto alone = prepared (static_cast<float> (i) * 6.5f);
        auto serial = pluckedSignal (length, i);
        render (*alone, serial, 256);
        for (auto c = 0; c < 2; ++c)
            ASSERT_EQ (std::memcmp (serial.getReadPointer (c), parallel[static_cast<std::size_t> (i)].getReadPointer (c),
                                    sizeof (float) * static_cast<std::size_t> (length)), 0)
                << "instance " << i << " channel " << c;
    }
}

TEST (ManyInstances, EditorsOpenedAndClosedDoNotGrowMemory)
{
    constexpr auto count = 16;
    std::vector<std::unique_ptr<VorlProcessor>> processors;
    for (auto i = 0; i < count; ++i)
        processors.push_back (prepared (35.0f));

    const auto cycle = [&] (int times) {
        for (auto round = 0; round < times; ++round)
            for (auto& p : processors)
            {
                // The caller owns the returned editor, while the processor keeps a pointer to it
                // as its active one.
                std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
                ASSERT_NE (editor, nullptr);
                editor->setVisible (true);
                // The processor must forget the editor before the unique_ptr frees it at the end
                // of this pass; otherwise the next round would be handed the old pointer instead
                // of a new editor.
                p->editorBeingDeleted (editor.get());
            }
        vorl::test::runMessageLoopFor (10);
    };

    cycle (10);   // warm-up: caches, fonts, the first decoded pictures
    const auto before = residentKilobytes();
    // 100 rounds over 16 instances make 1600 openings, so the 4096 kB limit below allows about 2.6
    // kB of growth for each.
    cycle (100);
    const auto after = residentKilobytes();
    RecordProperty ("rss_before_kb", static_cast<int> (before));
    RecordProperty ("rss_after_kb", static_cast<int> (after));
    std::cout << "resident memory around 1600 editor opens: " << before << " kB -> " << after << " kB\n";
#if VORL_SANITIZED
    // The sanitizers' allocators keep freed memory in quarantine; their leak check judges instead.
#else
    EXPECT_LT (after - before, 4 * 1024) << "kB of growth";
#endif
}

TEST (ManyInstances, StateFromOneInstanceRestoredIntoAnotherMidStream)
{
    auto a = prepared (50.0f);
    auto b = prepared (80.0f);
    auto first = pluckedSignal (48000 * 4, 1);
    render (*a, first, 512);

    juce::MemoryBlock state;
    a->getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_NE (xml, nullptr);
    ASSERT_TRUE (xml->hasAttribute ("partLevelDb")) << "four seconds of playing were learned but not saved";

    auto other = pluckedSignal (48000, 2);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, 512);
    // Only whole blocks are played: 93 of 512 samples, with the remainder of the second left out.
    for (auto offset = 0; offset + 512 <= other.getNumSamples(); offset += 512)
    {
        for (auto c = 0; c < 2; ++c)
            block.copyFrom (c, 0, other, c, offset, 512);
        // The restore comes just before block 40, at sample 20480, when the instance has already
        // been playing with its own level and knob.
        if (offset == 512 * 40)
            b->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        b->processBlock (block, midi);
        for (auto c = 0; c < 2; ++c)
            for (auto i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (block.getSample (c, i)));
        // Checked after the very block that follows the restore. The level must still be exactly
        // the saved one, while the learned time may have grown a little: a block lasts about 0.011
        // s, well inside the 0.06 tolerance.
        if (offset == 512 * 40)
        {
            EXPECT_EQ (b->engineState().readout().partLevelDb, static_cast<float> (xml->getDoubleAttribute ("partLevelDb")));
            EXPECT_NEAR (b->engineState().readout().partSeconds, xml->getDoubleAttribute ("partSeconds"), 0.06);
        }
    }
    EXPECT_EQ (b->parameterStore.getRawParameterValue ("vorl")->load(), 50.0f);
}

TEST (ManyInstances, RandomBypassTogglesStayAlignedWithTheDrySignal)
{
    auto p = prepared (70.0f);
    const auto length = 48000;
    juce::AudioBuffer<float> audio (2, length);
    audio.clear();
    // Single-sample clicks at 5, 102, 199 and so on. They are 97 samples apart, more than the
    // 47-sample delay, so an output shifted by even one sample meets a zero where a click belongs.
    for (auto i = 5; i < length; i += 97)
        for (auto c = 0; c < 2; ++c)
            audio.setSample (c, i, 0.05f);
    const auto dry = audio;

    juce::Random random (99);
    juce::MidiBuffer midi;
    std::vector<std::pair<int, int>> bypassedSpans;
    for (auto offset = 0; offset < length;)
    {
        // The upper end of the range is excluded, so blocks hold 1 to 699 samples, and the last is
        // cut to fit.
        const auto n = std::min (length - offset, random.nextInt ({ 1, 700 }));
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, offset, n);
        if (random.nextBool())
        {
            p->processBlockBypassed (view, midi);
            // Spans are half-open and checked after the run. The first 47 samples of a bypassed
            // block come from earlier input, so the check also demands that processBlock keeps
            // feeding the dry delay.
            bypassedSpans.emplace_back (offset, offset + n);
        }
        else
        {
            p->processBlock (view, midi);
        }
        offset += n;
    }

    // Every output sample of a bypassed block is the dry input of 47 samples before.
    for (const auto& [from, to] : bypassedSpans)
        for (auto i = from; i < to; ++i)
            for (auto c = 0; c < 2; ++c)
                ASSERT_EQ (audio.getSample (c, i), i >= 47 ? dry.getSample (c, i - 47) : 0.0f) << "sample " << i;
}

TEST (ManyInstances, RestoredMidSessionTakesTheSavedLevel)
{
    // Learn, save, play on, restore the save, then play a passage. The next save agrees with that
    // of an instance that only restored the save, and output and save repeat exactly for an
    // instance that went the same way.
    const auto session = [] (bool learnFirst) {
        // The instance that only restores starts from a different knob, 35 against 60, so its save
        // can agree only if the restore replaces its settings.
        auto p = prepared (learnFirst ? 60.0f : 35.0f);
        juce::MemoryBlock saved;
        {
            auto donor = prepared (60.0f);
            auto learn = pluckedSignal (48000 * 6, 3);
            render (*donor, learn, 512);
            donor->getStateInformation (saved);
        }
        if (learnFirst)
        {
            // The same six seconds the donor learned from, then three seconds of other material,
            // so that this instance has moved on from the saved state before it is restored.
            auto learn = pluckedSignal (48000 * 6, 3);
            render (*p, learn, 512);
            auto more = pluckedSignal (48000 * 3, 4);
            render (*p, more, 512);
        }
        p->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        auto passage = pluckedSignal (48000 * 4, 5);
        render (*p, passage, 512);
        juce::MemoryBlock next;
        p->getStateInformation (next);
        return std::make_pair (passage, next);
    };

    // A and C take the same path and must match bit for bit. B has no earlier audio behind it, so
    // only its save is compared with A's, not its output.
    const auto [outA, saveA] = session (true);
    const auto [outC, saveC] = session (true);
    const auto [outB, saveB] = session (false);

    EXPECT_EQ (saveA, saveC);
    for (auto c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (outA.getReadPointer (c), outC.getReadPointer (c), sizeof (float) * static_cast<std::size_t> (outA.getNumSamples())), 0);

    const auto xmlA = juce::AudioProcessor::getXmlFromBinary (saveA.getData(), static_cast<int> (saveA.getSize()));
    const auto xmlB = juce::AudioProcessor::getXmlFromBinary (saveB.getData(), static_cast<int> (saveB.getSize()));
    ASSERT_TRUE (xmlA != nullptr && xmlB != nullptr);
    EXPECT_TRUE (xmlA->hasAttribute ("partLevelDb"));
    EXPECT_NEAR (xmlA->getDoubleAttribute ("partLevelDb"), xmlB->getDoubleAttribute ("partLevelDb"), 0.01);
    EXPECT_EQ (xmlA->getDoubleAttribute ("partSeconds"), xmlB->getDoubleAttribute ("partSeconds"));
}

TEST (ManyInstances, SavesRestoresAndMetersHoldUpWhileAudioRuns)
{
    // The audio thread processes while the message thread restores, saves, collects the
    // published values and ticks an open editor. Under ThreadSanitizer this shows that the
    // hand-over is the only shared state. In every build: each save taken meanwhile is a whole
    // state, the meters carry the audio side's figures, and once the audio stops, the last
    // restore is the level that plays and is saved.
    auto p = prepared (50.0f);
    std::atomic<bool> done { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        auto* knob = p->parameterStore.getParameter ("vorl");
        for (auto b = 0; b < 1500; ++b)
        {
            // The phase continues across blocks through b * 256 + i, so the sine has no jumps and
            // its peak stays at 0.5, the figure the input meter is checked against.
            for (auto c = 0; c < 2; ++c)
                for (auto i = 0; i < 256; ++i)
                    buffer.setSample (c, i, 0.5f * std::sin (0.01f * static_cast<float> (b * 256 + i)));
            knob->setValue (static_cast<float> (b % 100) / 100.0f);
            // The first 10 of every 50 blocks are bypassed, so restores and saves also meet the
            // switch between both paths.
            if (b % 50 < 10)
                p->processBlockBypassed (buffer, midi);
            else
                p->processBlock (buffer, midi);
        }
        done = true;
    });

    // Builds a state by hand in the layout that setStateInformation reads. The knob is written on
    // its 0 to 100 scale, not normalised.
    const auto stateOf = [] (double knob, double levelDb, double seconds) {
        juce::XmlElement xml ("STATE");
        auto* param = xml.createNewChildElement ("PARAM");
        param->setAttribute ("id", "vorl");
        param->setAttribute ("value", knob);
        xml.setAttribute ("partLevelDb", levelDb);
        xml.setAttribute ("partSeconds", seconds);
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (xml, state);
        return state;
    };

    std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
    editor->setVisible (true);
    auto inputPeak = 0.0f, reductionPeak = 0.0f;
    auto rounds = 0;
    for (; ! done; ++rounds)
    {
        // The three cycles have different lengths, 80, 20 and 9, so the combinations keep
        // changing: knob 10 to 89, level -30 to -11 dB, seconds 1 to 9.
        const auto state = stateOf (10 + rounds % 80, -30.0 + rounds % 20, 1.0 + rounds % 9);
        p->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        juce::MemoryBlock saved;
        p->getStateInformation (saved);
        const auto xml = VorlProcessor::readState (saved.getData(), static_cast<int> (saved.getSize()));
        ASSERT_NE (xml, nullptr) << "round " << rounds;
        const auto* param = xml->getChildByAttribute ("id", "vorl");
        ASSERT_NE (param, nullptr);
        // The audio thread also writes the knob, so the value just restored may already be
        // replaced; only its range can be checked.
        EXPECT_GE (param->getDoubleAttribute ("value", -1.0), 0.0);
        EXPECT_LE (param->getDoubleAttribute ("value", -1.0), 100.0);
        EXPECT_EQ (xml->hasAttribute ("partLevelDb"), xml->hasAttribute ("partSeconds"));
        // A save straight after a restore holds a level, whether or not a block has taken it.
        EXPECT_TRUE (xml->hasAttribute ("partLevelDb")) << "round " << rounds;
        if (xml->hasAttribute ("partLevelDb"))
        {
            // Restored levels are -30 to -11 dB; what the engine learns of the sine meanwhile is near -9.
            EXPECT_GE (xml->getDoubleAttribute ("partLevelDb"), -30.0) << "round " << rounds;
            EXPECT_LE (xml->getDoubleAttribute ("partLevelDb"), -3.0) << "round " << rounds;
            EXPECT_GT (xml->getDoubleAttribute ("partSeconds"), 0.0);
            EXPECT_LE (xml->getDoubleAttribute ("partSeconds"), 10.0);
        }
        // exchange reads and clears in one atomic step, so a peak stored by the audio thread
        // between a separate read and reset cannot be lost.
        reductionPeak = std::max (reductionPeak, p->peakReductionDb.exchange (0.0f));
        inputPeak = std::max (inputPeak, p->peakInputLevel.exchange (0.0f));
        vorl::test::runMessageLoopFor (3);
    }
    audio.join();
    // The editor is released while its processor still exists, and the processor is told first.
    p->editorBeingDeleted (editor.get());
    editor.reset();

    EXPECT_GT (rounds, 2) << "the message thread never got a turn";
    EXPECT_NEAR (inputPeak, 0.5f, 0.01f) << "the sine's peak";
    EXPECT_GT (reductionPeak, 0.0f);
    EXPECT_LT (reductionPeak, 60.0f);

    // These values are exact in binary floating point, so the equality checks below hold even if a
    // value passes through a float.
    const auto last = stateOf (42.0, -27.5, 6.0);
    p->setStateInformation (last.getData(), static_cast<int> (last.getSize()));
    // Silence lets a block take up the restored level without teaching the engine anything new,
    // which is why level and seconds must come back unchanged.
    juce::AudioBuffer<float> silence (2, 256);
    silence.clear();
    juce::MidiBuffer midi;
    p->processBlock (silence, midi);   // the save after a block holds the engine's level
    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    const auto xml = VorlProcessor::readState (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getDoubleAttribute ("partLevelDb"), -27.5);
    EXPECT_EQ (xml->getDoubleAttribute ("partSeconds"), 6.0);
    EXPECT_EQ (p->parameterStore.getRawParameterValue ("vorl")->load(), 42.0f);
}
