// vorl-render's contract, run as a user runs it.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
// Runs the tool, or another program such as ffmpeg, and waits for it. The output holds stdout and
// stderr together, so checks on it see both; an exit code of -1 can mean the program never
// started. Arguments stay separate array elements, so paths need no quoting here.
vorl::test::ProgramRun run (const juce::StringArray& args, const juce::String& program = VORL_RENDER)
{
    juce::StringArray command { program };
    command.addArray (args);
    return vorl::test::runProgram (command);
}

// Written in the format the name's extension gives (WAV, AIFF or FLAC).
void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate = 48000.0, int bits = 32)
{
    // The ASSERT macros below return from this helper alone, not from the calling test, which
    // carries on with the failure recorded.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    ASSERT_NE (format, nullptr) << file.getFileName();
    // FileOutputStream opens an existing file at its end, so an old file has to go first or the
    // new audio would be appended to it.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    // The writer takes over the stream only when it is created successfully. Until the null check
    // has passed, the unique_ptr keeps the stream and frees it on the early return; releasing it
    // afterwards prevents a double delete.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, static_cast<unsigned int> (audio.getNumChannels()), bits, {}, 0));
    ASSERT_NE (writer, nullptr) << file.getFileName();
    stream.release();
    // The header gets its final lengths when the writer is destroyed at the end of this function,
    // so the file is complete once writeAudio has returned and not before.
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate = 48000.0, int bits = 32)
{
    writeAudio (file, audio, rate, bits);
}

// The first `bytes` bytes of a file, as a copy cut short in transfer leaves it.
void writeCut (const juce::File& from, const juce::File& to, juce::int64 bytes)
{
    juce::MemoryBlock data;
    ASSERT_TRUE (from.loadFileAsData (data));
    // The cut must be strictly shorter than the source; otherwise a "cut" file would be whole and
    // the truncation cases would test nothing.
    ASSERT_LT (bytes, static_cast<juce::int64> (data.getSize()));
    to.replaceWithData (data.getData(), static_cast<size_t> (bytes));
}

// Where the sample data of a WAV or AIFF written by writeAudio begins: nothing follows it.
juce::int64 dataStart (const juce::File& file, int frames, int bytesPerFrame)
{
    // Counts back from the end of the file, so the header's size need not be known. Chunks are
    // padded to an even size: 48001 frames of 3 bytes are 144003 bytes plus 1 pad byte, while
    // 192000 frames of 8 bytes need none.
    return file.getSize() - static_cast<juce::int64> (frames) * bytesPerFrame - (frames * bytesPerFrame) % 2;
}

// White noise from a fixed seed, so repeated calls with the same arguments give the same samples.
// nextFloat lies in [0, 1), which maps to [-amplitude, amplitude). The channels are filled one
// after the other from a single sequence, so they differ from each other.
juce::AudioBuffer<float> noise (int channels, double seconds, float amplitude, double rate = 48000.0)
{
    juce::AudioBuffer<float> audio (channels, static_cast<int> (seconds * rate));
    juce::Random random (99);
    for (auto c = 0; c < channels; ++c)
        for (auto i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return audio;
}

// Reads a whole file as float samples. An unreadable file gives an empty buffer and leaves rate
// untouched, so callers compare the sample count before they index into the result.
juce::AudioBuffer<float> readAudio (const juce::File& file, double* rate = nullptr)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    if (rate != nullptr)
        *rate = reader->sampleRate;
    return audio;
}

// A 220 Hz sine that starts at zero and is identical in all channels. The rate sets both the frame
// count and the phase step: 2 s at 48000 Hz gives 96000 frames.
juce::AudioBuffer<float> tone (int channels, double seconds, float amplitude, double rate = 48000.0)
{
    juce::AudioBuffer<float> audio (channels, static_cast<int> (seconds * rate));
    for (auto c = 0; c < channels; ++c)
        for (auto i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (c, i, amplitude * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate)));
    return audio;
}

// Gives each test a folder of its own holding a 2 s stereo clip, so tests can reuse names such as
// out.wav or a.wav without seeing one another's files. GoogleTest builds a new fixture per test,
// and TearDown deletes the folder even after a failed assertion.
class RenderCli : public testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name, so the directory still has to be created
        // before anything is written into it.
        folder = juce::File::createTempFile ("vorl-render-test");
        ASSERT_TRUE (folder.createDirectory());
        clip = folder.getChildFile ("clip.wav");
        writeWav (clip, tone (2, 2.0, 0.5f));
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    // Renders with a JSON report and returns it parsed. The run's output mixes stdout and stderr,
    // so a stray line on either would spoil the parse; --quiet is passed for that reason. Text
    // that does not parse gives a void var, whose fields then read as 0 in the tests.
    juce::var json (const juce::StringArray& args)
    {
        auto all = args;
        all.addArray ({ "--json", "--quiet" });
        const auto r = run (all);
        EXPECT_EQ (r.exitCode, 0) << r.output;
        return juce::JSON::parse (r.output);
    }

    juce::File folder, clip;
};
} // namespace

TEST_F (RenderCli, BadInputGetsOneLineAndLeavesOutAlone)
{
    const auto text = file ("notes.wav");
    text.replaceWithText ("these are not samples");
    const auto empty = file ("empty.wav");
    writeWav (empty, juce::AudioBuffer<float> (2, 0));
    const auto surround = file ("surround.wav");
    writeWav (surround, tone (3, 0.1, 0.1f));
    const auto slow = file ("slow.wav");
    // Tone and header agree on 44100 Hz, so the file itself is valid and the refusal can come only
    // from asking for --rate 48000.
    writeWav (slow, tone (1, 0.2, 0.1f, 44100.0), 44100.0);
    const auto oneHertz = file ("one-hertz.wav");
    writeWav (oneHertz, tone (1, 0.01, 0.1f), 1.0);
    // An AIFF header claiming 65263 bits per sample (from the input fuzzer).
    const auto wideSamples = file ("wide.aiff");
    {
        // Built by hand because the header has to claim something the framework's writers would
        // not produce. AIFF numbers are big-endian, hence the BigEndian calls; the zero fields
        // read the same in either order.
        juce::MemoryOutputStream aiff;
        aiff.write ("FORM", 4);
        // The FORM size leaves out its own first 8 bytes: 4 for the AIFF tag, 26 for COMM (8 of
        // chunk header and 18 of body) and 24 for SSND (8 and 16).
        aiff.writeIntBigEndian (4 + 26 + 24);
        aiff.write ("AIFFCOMM", 8);
        aiff.writeIntBigEndian (18);
        aiff.writeShortBigEndian (1);
        aiff.writeIntBigEndian (4);
        aiff.writeShortBigEndian (static_cast<short> (0xfeef));
        const unsigned char rate48k[] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
        aiff.write (rate48k, sizeof (rate48k));
        aiff.write ("SSND", 4);
        aiff.writeIntBigEndian (16);
        aiff.writeInt64 (0);
        aiff.writeInt64 (0);
        wideSamples.replaceWithData (aiff.getData(), aiff.getDataSize());
    }
    // Files whose data ends before the length their header declares, cut in the middle of a
    // frame: 4 s declared, 1.3 s held, 24-bit mono AIFF and 32-bit stereo WAV.
    const auto wholeWav = file ("whole-wav.wav"), cutWav = file ("cut.wav");
    writeWav (wholeWav, tone (2, 4.0, 0.3f));
    // Keeps the header, 62400 whole frames of 8 bytes and 3 bytes of the next frame. 62400 / 48000
    // is the 1.30 s the message must name, so the partial frame must not upset the figure.
    writeCut (wholeWav, cutWav, dataStart (wholeWav, 4 * 48000, 8) + static_cast<juce::int64> (1.3 * 48000) * 8 + 3);
    const auto wholeAiff = file ("whole-aiff.aiff"), cutAiff = file ("cut.aiff");
    writeAudio (wholeAiff, tone (1, 4.0, 0.3f), 48000.0, 24);
    // The same cut for 3-byte frames: 62400 whole ones, then 2 bytes of another.
    writeCut (wholeAiff, cutAiff, dataStart (wholeAiff, 4 * 48000, 3) + static_cast<juce::int64> (1.3 * 48000) * 3 + 2);
    // Noise compresses evenly, so the first 1.5/4 of the FLAC holds about 1.5 s, less the frame
    // the cut lands in (a frame is 4096 samples).
    const auto wholeFlac = file ("whole-flac.flac"), cutFlac = file ("cut.flac");
    writeAudio (wholeFlac, noise (2, 4.0, 0.3f), 48000.0, 24);
    // 3/8 of the file is 1.5 s of 4 s. Losing up to one frame of 4096 samples takes off at most
    // about 0.09 s, which is why the case below expects text starting with 1.4 instead of an exact
    // figure.
    writeCut (wholeFlac, cutFlac, wholeFlac.getSize() * 3 / 8);
    // The first 100 bytes of a plain 16-bit stereo WAV of 4 s: its 44-byte header and 14 frames.
    const auto headOnly = file ("head.wav");
    {
        juce::MemoryOutputStream wav;
        const auto dataBytes = 4 * 48000 * 4;
        wav.write ("RIFF", 4);
        // The RIFF size counts what follows its own field: 36 bytes of remaining header plus the
        // 768000 data bytes declared for 4 s.
        wav.writeInt (36 + dataBytes);
        wav.write ("WAVEfmt ", 8);
        wav.writeInt (16);
        wav.writeShort (1);
        wav.writeShort (2);
        wav.writeInt (48000);
        wav.writeInt (48000 * 4);
        wav.writeShort (4);
        wav.writeShort (16);
        wav.write ("data", 4);
        wav.writeInt (dataBytes);
        for (auto i = 0; i < 28; ++i)
            wav.writeShort (static_cast<short> (1000 * (i % 7)));
        // 44 header bytes plus 28 samples of 2 bytes. The 14 frames last about 0.0003 s, so the
        // message must show 0.00 s held.
        ASSERT_EQ (wav.getDataSize(), 100u);
        headOnly.replaceWithData (wav.getData(), wav.getDataSize());
    }

    // The first line is valid and the second is not, so the expected auto.txt:2 shows that the
    // error names the offending line and not just the file.
    const auto badAutomation = file ("auto.txt");
    badAutomation.replaceWithText ("0 10\n1 sideways\n");
    const auto badState = file ("state.bin");
    badState.replaceWithText ("<STATE/> but not in the framework's binary wrapper");

    // One refused command line. The message is a fragment that the output must contain, which
    // leaves room for paths and wording around it.
    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* message;
    };
    const auto c = clip.getFullPathName();
    const auto out = file ("out.wav").getFullPathName();
    // Exit code 2 stands for a command line that is wrong in itself, such as a bad number or an
    // unknown option. Code 1 stands for a well-formed request that fails on its files or on what
    // they allow, such as 32-bit output to FLAC.
    const Case cases[] = {
        { { file ("missing.wav").getFullPathName(), out }, 1, "no such file" },
        { { text.getFullPathName(), out }, 1, "not a readable WAV, AIFF or FLAC file" },
        { { empty.getFullPathName(), out }, 1, "holds no audio" },
        { { surround.getFullPathName(), out }, 1, "has 3 channels; Vorl takes mono or stereo" },
        { { c, c }, 1, "OUT must not be IN" },
        { { c, out, "--knob", "101" }, 2, "knob must be a number from 0 to 100" },
        { { c, out, "--knob", "loud" }, 2, "knob must be a number from 0 to 100" },
        { { c, out, "--block", "0" }, 2, "block size must be a whole number from 1 to 65536" },
        { { c, out, "--block", "-64" }, 2, "block size must be a whole number from 1 to 65536" },
        { { slow.getFullPathName(), out, "--rate", "48000" }, 1, "does not resample" },
        { { oneHertz.getFullPathName(), out }, 1, "sample rate 1 Hz is outside what vorl-render renders" },
        { { wideSamples.getFullPathName(), out }, 1, "-bit samples; vorl-render reads up to 32-bit integer" },
        { { cutWav.getFullPathName(), out }, 1, "cut.wav: truncated: header says 4.00 s, the file holds 1.30 s" },
        { { cutAiff.getFullPathName(), out }, 1, "cut.aiff: truncated: header says 4.00 s, the file holds 1.30 s" },
        { { cutFlac.getFullPathName(), out }, 1, "cut.flac: truncated: header says 4.00 s, the file holds 1.4" },
        { { headOnly.getFullPathName(), out }, 1, "head.wav: truncated: header says 4.00 s, the file holds 0.00 s" },
        { { c, file ("out.flac").getFullPathName(), "--bits", "32" }, 1, "32-bit float output is written as WAV only" },
        { { c, file ("out.mp3").getFullPathName() }, 1, "must end in .wav, .aiff or .flac" },
        { { c, out, "--automate", badAutomation.getFullPathName() }, 1, "auto.txt:2: knob value must be 0 to 100" },
        { { c, out, "--state-in", badState.getFullPathName() }, 1, "not a saved Vorl state" },
        { { c, out, "--bypass", "3-1" }, 2, "--bypass wants ranges" },
        { { c, out, "--knob", "50", "--automate", badAutomation.getFullPathName() }, 1, "auto.txt:2" },
        { { c, out, "--louder" }, 2, "unknown option --louder" },
        { { c }, 2, "needs exactly IN and OUT" },
    };

    // Every input, byte for byte, to show that no case touches one.
    std::map<juce::String, juce::MemoryBlock> inputs;
    // Taken before the first run, while the folder holds inputs and no outputs, so the final
    // comparison never looks at out.wav or its siblings.
    for (const auto& input : folder.findChildFiles (juce::File::findFiles, false))
        ASSERT_TRUE (input.loadFileAsData (inputs[input.getFileName()]));

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.args.joinIntoString (" "));
        // Each case runs twice, first with no output file and then with one already there. A
        // refused render must neither create the file nor alter the old one.
        for (const auto existing : { false, true })
        {
            // All three possible output names are reset before each run, since a case may aim at
            // any of them and an earlier run's "keep" files would otherwise linger.
            for (const auto& name : { "out.wav", "out.flac", "out.mp3" })
                file (name).deleteFile();
            if (existing)
                for (const auto& name : { "out.wav", "out.flac", "out.mp3" })
                    file (name).replaceWithText ("keep");

            const auto r = run (testCase.args);
            EXPECT_EQ (r.exitCode, testCase.exitCode);
            EXPECT_TRUE (r.output.startsWith ("vorl-render: error: ")) << r.output;
            EXPECT_TRUE (r.output.contains (testCase.message)) << r.output;
            // The closing newline is trimmed first, so any newline still found means a second line
            // of output.
            EXPECT_EQ (r.output.trimEnd().indexOfChar ('\n'), -1) << "more than one line: " << r.output;
            // An absent file stands for the empty string here, so one comparison serves both
            // passes: nothing there in the first, "keep" in the second.
            for (const auto& name : { "out.wav", "out.flac", "out.mp3" })
                EXPECT_EQ (file (name).existsAsFile() ? file (name).loadFileAsString() : "", existing ? "keep" : "");
        }
    }
    for (const auto& [name, bytes] : inputs)
    {
        juce::MemoryBlock now;
        EXPECT_TRUE (file (name).loadFileAsData (now) && now == bytes) << name << " was changed";
    }
}

// Complete files render whole: odd byte counts (a padded last chunk) and a FLAC stream whose
// header leaves its length unknown.
TEST_F (RenderCli, CompleteFilesOfOddShapesRenderWhole)
{
    const auto flac = file ("whole.flac");
    writeAudio (flac, noise (2, 1.0, 0.3f), 48000.0, 16);
    // The STREAMINFO block's last 36 bits before the MD5 are the total sample count; 0 means unknown.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (flac.loadFileAsData (bytes));
    ASSERT_EQ (juce::String (static_cast<const char*> (bytes.getData()), 4), "fLaC");
    // Skips the 4-byte marker and the 4-byte block header to reach the STREAMINFO body.
    auto* streamInfo = static_cast<unsigned char*> (bytes.getData()) + 8;
    // The 36-bit count straddles a byte boundary: its top 4 bits share byte 13 with part of the
    // sample size, so the mask keeps the high half, and the other 32 bits fill bytes 14 to 17.
    streamInfo[13] &= 0xf0;
    std::fill (streamInfo + 14, streamInfo + 18, static_cast<unsigned char> (0));
    const auto unknownLength = file ("unknown-length.flac");
    unknownLength.replaceWithData (bytes.getData(), bytes.getSize());

    struct Case { juce::File input; int frames; };
    const auto oddWav = file ("odd.wav"), oddAiff = file ("odd.aiff");
    auto oddFrames = tone (1, 1.1, 0.3f);
    // Trims the 52800 frames of tone to 48001 while keeping the samples. In 24-bit mono that is
    // 144003 bytes, an odd count that forces a pad byte, which must not be taken for audio or for
    // a missing part.
    oddFrames.setSize (1, 48001, true);
    writeAudio (oddWav, oddFrames, 48000.0, 24);
    writeAudio (oddAiff, oddFrames, 48000.0, 24);
    ASSERT_EQ (oddWav.getSize() % 2, 0) << "the data chunk is padded to an even size";
    for (const auto& c : { Case { oddWav, 48001 }, Case { oddAiff, 48001 }, Case { flac, 48000 }, Case { unknownLength, 48000 } })
    {
        SCOPED_TRACE (c.input.getFileName());
        // The input's extension becomes part of the output name, since odd.wav and odd.aiff would
        // otherwise share one output. The comparison after the loop relies on these names, for
        // example out-whole-flac.wav.
        const auto out = file ("out-" + c.input.getFileNameWithoutExtension() + c.input.getFileExtension().replace (".", "-") + ".wav");
        const auto r = run ({ c.input.getFullPathName(), out.getFullPathName(), "--quiet" });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        EXPECT_EQ (readAudio (out).getNumSamples(), c.frames);
    }
    juce::MemoryBlock known, unknown;
    ASSERT_TRUE (file ("out-whole-flac.wav").loadFileAsData (known));
    ASSERT_TRUE (file ("out-unknown-length-flac.wav").loadFileAsData (unknown));
    EXPECT_EQ (known, unknown) << "a FLAC without a stored length renders as the same stream with one";
}

// A WAV written into a pipe cannot fill in its sizes afterwards: its header declares an unknown
// length (ffmpeg 0xffffffff, sox 0x7ffff000, others 0) and the data runs to the end of the file.
// It renders what it holds, as the same audio with a complete header does, and is not truncated.
TEST_F (RenderCli, StreamedWavsRenderWhatTheyHold)
{
    const auto whole = file ("whole.wav");
    const auto frames = 48000;
    writeAudio (whole, noise (2, 1.0, 0.3f));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (whole.loadFileAsData (bytes));
    const auto start = static_cast<size_t> (dataStart (whole, frames, 8));
    // The loop below overwrites the sizes at fixed offsets, so this confirms that the data tag
    // sits 8 bytes before the samples and its size field 4 bytes before them.
    ASSERT_EQ (juce::String (static_cast<const char*> (bytes.getData()) + start - 8, 4), "data");

    struct Case { const char* name; juce::uint32 riffSize, dataSize; int cutBytes, frames; };
    // The RIFF size of a file with a header and no samples: everything before the data except the
    // first 8 bytes.
    const auto headerOnly = static_cast<juce::uint32> (start - 8);
    const Case cases[] = {
        { "ffmpeg", 0xffffffffu, 0xffffffffu, 0, frames },
        { "sox", 0x7ffff024u, 0x7ffff000u, 0, frames },
        { "zeros", 0, 0, 0, frames },
        { "header-only", headerOnly, 0, 0, frames },
        // The writer stopped in the middle of a frame: the whole frames before it are rendered.
        { "stopped", 0xffffffffu, 0xffffffffu, 1000 * 8 + 3, frames - 1001 },
    };
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed run
    // therefore goes on to return whatever readAudio finds, and the callers' frame counts stop the
    // test.
    const auto render = [this] (const juce::File& in, const juce::String& name) {
        const auto out = file ("out-" + name + ".wav");
        const auto r = run ({ in.getFullPathName(), out.getFullPathName() });
        EXPECT_EQ (r.exitCode, 0) << r.output;
        EXPECT_FALSE (r.output.contains ("truncated")) << r.output;
        return readAudio (out);
    };
    const auto reference = render (whole, "whole");
    ASSERT_EQ (reference.getNumSamples(), frames);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto streamed = bytes;
        streamed.setSize (bytes.getSize() - static_cast<size_t> (c.cutBytes));
        // Writes a 32-bit value lowest byte first, as WAV stores it: 0x7ffff000 becomes 00 f0 ff
        // 7f.
        const auto put = [&streamed] (size_t at, juce::uint32 value) {
            for (auto i = 0; i < 4; ++i)
                static_cast<unsigned char*> (streamed.getData())[at + static_cast<size_t> (i)] = static_cast<unsigned char> (value >> (8 * i));
        };
        put (4, c.riffSize);
        put (start - 4, c.dataSize);
        const auto in = file (juce::String (c.name) + ".wav");
        in.replaceWithData (streamed.getData(), streamed.getSize());
        const auto out = render (in, c.name);
        // Has to be fatal, because the loop below indexes both buffers up to this count. The
        // shorter "stopped" render is compared with the start of the reference, so an early end
        // must not change the samples before it.
        ASSERT_EQ (out.getNumSamples(), c.frames);
        for (auto ch = 0; ch < 2; ++ch)
            for (auto i = 0; i < c.frames; ++i)
                ASSERT_EQ (out.getSample (ch, i), reference.getSample (ch, i)) << "channel " << ch << ", frame " << i;
    }
}

TEST_F (RenderCli, CompensateLinesAnImpulseUpWithSampleZero)
{
    juce::AudioBuffer<float> impulses (1, 4800);
    impulses.clear();
    impulses.setSample (0, 0, 0.1f);
    impulses.setSample (0, 2400, 0.1f);
    const auto in = file ("impulse.wav");
    writeWav (in, impulses);

    // Alignment must not depend on how the audio is split: one sample at a time, 48 equal blocks,
    // or a block of 4096 followed by the remaining 704 samples.
    for (const auto block : { "1", "100", "4096" })
    {
        const auto out = file ("aligned.wav");
        ASSERT_EQ (run ({ in.getFullPathName(), out.getFullPathName(), "--knob", "0", "--compensate", "--block", block }).exitCode, 0);
        const auto audio = readAudio (out);
        ASSERT_EQ (audio.getNumSamples(), 4800);
        const auto* x = audio.getReadPointer (0);
        // Finds the largest magnitude in [from, to), keeping the earliest on a tie. The second
        // window reaches 1200 samples to either side of 2400, so a late or an early peak would
        // both be seen.
        const auto peakNear = [x] (int from, int to) {
            auto best = from;
            for (auto i = from; i < to; ++i)
                if (std::abs (x[i]) > std::abs (x[best]))
                    best = i;
            return best;
        };
        EXPECT_EQ (peakNear (0, 1200), 0) << "block " << block;
        EXPECT_EQ (peakNear (1200, 3600), 2400) << "block " << block;
    }
}

TEST_F (RenderCli, BypassRangesPassTheDrySignalInTime)
{
    const auto out = file ("bypassed.wav");
    // --compensate removes the plug-in's delay, without which equal frame numbers in the two files
    // would not be the same moment.
    ASSERT_EQ (run ({ clip.getFullPathName(), out.getFullPathName(), "--knob", "90", "--bypass", "0.5-1.5", "--compensate", "--block", "480" }).exitCode, 0);
    const auto dry = readAudio (clip);
    const auto wet = readAudio (out);
    // Well inside the bypassed second the output is the input, sample for sample.
    for (auto i = 30000; i < 70000; ++i)
        ASSERT_EQ (wet.getSample (0, i), dry.getSample (0, i)) << i;
}

TEST_F (RenderCli, AutomationReachesTheProcessor)
{
    const auto rampUp = file ("up.txt");
    // Each line is a time in seconds and a knob value. The knob stays at 0 for the first second
    // and is at 100 from 1.2 s, leaving 0.8 s of the 2 s clip at full.
    rampUp.replaceWithText ("0 0\n1 0\n1.2 100\n");
    const auto automated = json ({ clip.getFullPathName(), file ("a.wav").getFullPathName(), "--automate", rampUp.getFullPathName() });
    const auto atZero = json ({ clip.getFullPathName(), file ("b.wav").getFullPathName(), "--knob", "0" });
    const auto atFull = json ({ clip.getFullPathName(), file ("c.wav").getFullPathName(), "--knob", "100" });
    const auto reduction = [] (const juce::var& v) { return static_cast<double> (v["maxGainReductionDb"]); };
    // The two extremes must lie clearly apart, or the next check could pass with the automation
    // ignored. That check allows a quarter: with 12 dB at full, the automated render must reach 9
    // to 15 dB.
    EXPECT_GT (reduction (atFull), reduction (atZero) + 3.0);
    EXPECT_NEAR (reduction (automated), reduction (atFull), 0.25 * reduction (atFull));
}

TEST_F (RenderCli, StateCarriesTheLearnedLevelToTheNextRender)
{
    const auto state = file ("take.state");
    ASSERT_EQ (run ({ clip.getFullPathName(), file ("a.wav").getFullPathName(), "--state-out", state.getFullPathName(), "--quiet" }).exitCode, 0);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (state.loadFileAsData (bytes));
    // Undoes the framework's binary wrapper around the XML and gives null when the wrapper is
    // missing, so this also checks the form of the saved file.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), static_cast<int> (bytes.getSize()));
    ASSERT_NE (xml, nullptr);
    ASSERT_TRUE (xml->hasAttribute ("partLevelDb")) << xml->toString();
    const auto learned = xml->getDoubleAttribute ("partLevelDb");

    // A silent render restored from that state reports the same level and saves it again.
    const auto silence = file ("silence.wav");
    // A tenth of a second of silence offers no new level to learn, so the reported value must come
    // from the restored state.
    juce::AudioBuffer<float> quiet (2, 4800);
    quiet.clear();
    writeWav (silence, quiet);
    const auto again = file ("again.state");
    const auto report = json ({ silence.getFullPathName(), file ("b.wav").getFullPathName(), "--state-in", state.getFullPathName(),
                                "--state-out", again.getFullPathName() });
    EXPECT_NEAR (static_cast<double> (report["partLevelDb"]), learned, 0.01);
    juce::MemoryBlock againBytes;
    ASSERT_TRUE (again.loadFileAsData (againBytes));
    // Stricter than the level check: saving right after a restore must reproduce the whole state
    // byte for byte.
    EXPECT_EQ (againBytes, bytes);

    // A state of a newer format is restored all the same, and the tool says so in one line.
    auto newer = *xml;
    // Changes the version on a copy of the saved state, so the newer file differs from the
    // accepted one in nothing else.
    newer.setAttribute ("formatVersion", 2);
    juce::MemoryBlock newerBytes;
    juce::AudioProcessor::copyXmlToBinary (newer, newerBytes);
    const auto newerState = file ("newer.state");
    ASSERT_TRUE (newerState.replaceWithData (newerBytes.getData(), newerBytes.getSize()));
    // The second value is the number of notes expected. The original state must load silently and
    // the newer one with a single note, which has to appear even though --quiet is passed.
    for (const auto& [stateFile, notes] : { std::pair { state, 0 }, std::pair { newerState, 1 } })
    {
        const auto r = run ({ silence.getFullPathName(), file ("c.wav").getFullPathName(), "--state-in", stateFile.getFullPathName(), "--quiet" });
        EXPECT_EQ (r.exitCode, 0) << r.output;
        juce::StringArray lines;
        for (const auto& line : juce::StringArray::fromLines (r.output))
            if (line.startsWith ("vorl-render: note: "))
                lines.add (line);
        EXPECT_EQ (lines.size(), notes) << r.output;
        if (notes > 0)
        {
            EXPECT_TRUE (lines[0].startsWith ("vorl-render: note: " + newerState.getFullPathName() + ": saved by a newer Vorl (state format 2"))
                << r.output;
        }
    }
}

TEST_F (RenderCli, ReportAgreesWithAnIndependentMeter)
{
#if JUCE_WINDOWS
    // ffmpeg is the build machine's Linux program. Under Wine a Windows program that starts it
    // gets no output and a process handle that cannot be waited on, so the framework's
    // ChildProcess would wait for it forever.
    GTEST_SKIP() << "the independent meter (ffmpeg) is a program of the Linux build machine";
#endif
    const auto out = file ("hits.wav");
    const auto report = json ({ VORL_TEST_CLIP, out.getFullPathName(), "--knob", "50" });

    const auto ffmpeg = [] (const juce::String& path) {
        const auto r = run ({ "-nostats", "-hide_banner", "-i", path, "-af", "ebur128=peak=true", "-f", "null", "-" }, VORL_FFMPEG);
        // ffmpeg also prints running values with the same keys while it measures, so parsing
        // starts after the last "Summary:".
        const auto summary = r.output.fromLastOccurrenceOf ("Summary:", false, false);
        const auto value = [&summary] (const char* key) {
            // Takes the word after the key: "I:   -10.6 LUFS" gives -10.6. A missing key gives 0.
            return summary.fromFirstOccurrenceOf (key, false, false).trimStart().upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
        };
        return std::make_pair (value ("I:"), value ("LRA:"));
    };
    const auto [inI, inLra] = ffmpeg (VORL_TEST_CLIP);
    const auto [outI, outLra] = ffmpeg (out.getFullPathName());
    EXPECT_NEAR (static_cast<double> (report["in"]["integratedLufs"]), inI, 0.1);
    EXPECT_NEAR (static_cast<double> (report["in"]["loudnessRangeLu"]), inLra, 0.1);
    EXPECT_NEAR (static_cast<double> (report["out"]["integratedLufs"]), outI, 0.1);
    EXPECT_NEAR (static_cast<double> (report["out"]["loudnessRangeLu"]), outLra, 0.1);
    // Pins the meter's own reading of the clip, so a changed clip or an unparsed summary, which
    // would read as 0, fails here.
    EXPECT_NEAR (inI, -10.6, 0.1);
    EXPECT_EQ (static_cast<int> (report["latencySamples"]), 47);
}

TEST_F (RenderCli, PlotIsAPictureOfTheAskedSize)
{
    const auto plot = file ("plot.png");
    // Width and height differ, so swapping them would show.
    ASSERT_EQ (run ({ clip.getFullPathName(), file ("a.wav").getFullPathName(), "--plot", plot.getFullPathName(), "--plot-size", "640x480" }).exitCode, 0);
    const auto image = juce::ImageFileFormat::loadFrom (plot);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 640);
    EXPECT_EQ (image.getHeight(), 480);
}

TEST_F (RenderCli, BatchRendersMatchSingleRenders)
{
    const auto second = file ("second.wav");
    writeWav (second, tone (1, 1.5, 0.3f, 44100.0));
    const auto dir = file ("batch");
    // The batch folder is not created here, so the tool has to make it. Two jobs for two inputs
    // let the renders overlap, and outputs are expected under their inputs' names.
    const auto r = run ({ clip.getFullPathName(), second.getFullPathName(), "--out-dir", dir.getFullPathName(), "-j", "2", "--knob", "70" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    for (const auto& input : { clip, second })
    {
        const auto single = file ("single-" + input.getFileName());
        ASSERT_EQ (run ({ input.getFullPathName(), single.getFullPathName(), "--knob", "70" }).exitCode, 0);
        juce::MemoryBlock a, b;
        ASSERT_TRUE (dir.getChildFile (input.getFileName()).loadFileAsData (a));
        ASSERT_TRUE (single.loadFileAsData (b));
        // Comparing whole files shows that no state passes from one input to another: a batch
        // render must begin as fresh as a run of its own.
        EXPECT_EQ (a, b) << input.getFileName();
    }
}

TEST_F (RenderCli, SixteenBitOutputIsDitheredNotTruncated)
{
    juce::AudioBuffer<float> faint (1, 48000);
    // Digital silence would stay exactly zero under plain rounding or truncation, so anything
    // other than zero in the output has to be dither.
    faint.clear();
    const auto in = file ("faint.wav");
    writeWav (in, faint);
    const auto out = file ("faint16.wav");
    ASSERT_EQ (run ({ in.getFullPathName(), out.getFullPathName(), "--bits", "16" }).exitCode, 0);
    const auto audio = readAudio (out);
    // Silence in, dither out: a few LSB of noise, never more.
    const auto peak = audio.getMagnitude (0, 0, audio.getNumSamples());
    EXPECT_GT (peak, 0.0f);
    // 16-bit samples read back as multiples of 1/32768, so the bound lets 2 steps through and
    // fails at 3.
    EXPECT_LE (peak, 2.5f / 32768.0f);
}
