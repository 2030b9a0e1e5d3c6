// vorl-render: runs audio files through the real VorlProcessor, offline, in host-sized blocks.

#include "DemoClip.h"
#include "VorlProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <optional>

namespace
{
constexpr auto usage =
    "usage: vorl-render IN OUT [--knob K] [--block N]\n"
    "       vorl-render --demo-clip OUT [--seconds S] [--rate HZ]\n"
    "Renders IN (WAV, AIFF or FLAC, mono or stereo) through Vorl at the file's own rate into OUT,\n"
    "whose extension picks the format. --knob 0..100 (default 35), --block samples per host block\n"
    "(default 512). --demo-clip writes a synthesised guitar clip instead.\n";

struct Failure
{
    juce::String message;
    int exitCode = 1;
};

std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return std::nullopt;
    const auto value = trimmed.getDoubleValue();
    return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
}

std::optional<int> parseCount (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789-+"))
        return std::nullopt;
    const auto value = trimmed.getLargeIntValue();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int> (value);
}

juce::File fileFromArgument (const juce::String& argument)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (argument);
}

bool sameFile (const juce::File& a, const juce::File& b)
{
    return a == b || (a.exists() && b.exists() && a.getLinkedTarget() == b.getLinkedTarget());
}

std::unique_ptr<juce::AudioFormatWriter> createWriter (juce::AudioFormat& format, juce::OutputStream* stream,
                                                       double rate, int channels)
{
    // 32-bit float where the format has it, else 24-bit.
    for (const auto bits : { 32, 24, 16 })
    {
        if (! format.getPossibleBitDepths().contains (bits))
            continue;
        if (auto* writer = format.createWriterFor (stream, rate, static_cast<unsigned int> (channels), bits, {}, 0))
            return std::unique_ptr<juce::AudioFormatWriter> (writer);
    }
    return nullptr;
}

struct Levels
{
    float peak = 0.0f;
    double sumSquares = 0.0;
    juce::int64 samples = 0;

    void add (const juce::AudioBuffer<float>& buffer, int numSamples)
    {
        for (auto c = 0; c < buffer.getNumChannels(); ++c)
        {
            peak = std::max (peak, buffer.getMagnitude (c, 0, numSamples));
            const auto* data = buffer.getReadPointer (c);
            for (auto i = 0; i < numSamples; ++i)
                sumSquares += static_cast<double> (data[i]) * static_cast<double> (data[i]);
        }
        samples += static_cast<juce::int64> (numSamples) * buffer.getNumChannels();
    }

    juce::String describe() const
    {
        const auto db = [] (double v) { return juce::String (20.0 * std::log10 (std::max (v, 1e-10)), 1); };
        const auto rms = samples > 0 ? std::sqrt (sumSquares / static_cast<double> (samples)) : 0.0;
        return "peak " + db (peak) + " dBFS, RMS " + db (rms) + " dBFS";
    }
};

void writeFileSafely (const juce::File& out, const std::function<void (juce::OutputStream*)>& write)
{
    // Written beside OUT and moved over it only when complete, so a failure never leaves a
    // half-written or clobbered OUT.
    juce::TemporaryFile temporary (out);
    write (new juce::FileOutputStream (temporary.getFile()));
    if (! temporary.overwriteTargetFileWithTemporary())
        throw Failure { "cannot write " + out.getFullPathName() };
}

int writeDemoClip (const juce::StringArray& args)
{
    if (args.size() < 2)
        throw Failure { "--demo-clip needs an output file", 2 };
    const auto out = fileFromArgument (args[1]);
    auto seconds = 12.0, rate = 48000.0;
    for (auto i = 2; i < args.size(); i += 2)
    {
        const auto value = i + 1 < args.size() ? parseNumber (args[i + 1]) : std::nullopt;
        if (args[i] == "--seconds" && value && *value > 0.0 && *value <= 600.0)
            seconds = *value;
        else if (args[i] == "--rate" && value && *value >= 8000.0 && *value <= 384000.0)
            rate = *value;
        else
            throw Failure { "bad option " + args[i] + (value ? "" : " (needs a value in range)"), 2 };
    }

    juce::WavAudioFormat wav;
    const auto clip = vorl::demo::makeGuitarClip (rate, seconds);
    writeFileSafely (out, [&] (juce::OutputStream* stream) {
        auto writer = createWriter (wav, stream, rate, clip.getNumChannels());
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (clip, 0, clip.getNumSamples()))
            throw Failure { "cannot write " + out.getFullPathName() };
    });
    std::printf ("vorl-render: wrote %s (%.1f s, stereo, %.0f Hz)\n", out.getFileName().toRawUTF8(), seconds, rate);
    return 0;
}

int render (const juce::StringArray& args)
{
    if (args.size() < 2)
        throw Failure { "needs IN and OUT", 2 };

    const auto in = fileFromArgument (args[0]);
    const auto out = fileFromArgument (args[1]);
    auto knob = 35.0;
    auto blockSize = 512;

    for (auto i = 2; i < args.size(); i += 2)
    {
        const auto& option = args[i];
        if (i + 1 >= args.size())
            throw Failure { option + " needs a value", 2 };
        const auto& value = args[i + 1];
        if (option == "--knob")
        {
            const auto k = parseNumber (value);
            if (! k || *k < 0.0 || *k > 100.0)
                throw Failure { "knob must be a number from 0 to 100, not " + value, 2 };
            knob = *k;
        }
        else if (option == "--block")
        {
            const auto n = parseCount (value);
            if (! n || *n <= 0)
                throw Failure { "block size must be a whole number above 0, not " + value, 2 };
            blockSize = *n;
        }
        else
        {
            throw Failure { "unknown option " + option, 2 };
        }
    }

    if (! in.existsAsFile())
        throw Failure { "no such file: " + in.getFullPathName() };
    if (sameFile (in, out))
        throw Failure { "OUT must not be IN: " + in.getFullPathName() };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* outFormat = formats.findFormatForFileExtension (out.getFileExtension());
    if (outFormat == nullptr || ! outFormat->canDoStereo())
        throw Failure { "cannot write " + out.getFileName() + ": use .wav, .aiff or .flac" };

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (in));
    if (reader == nullptr)
        throw Failure { "cannot read " + in.getFullPathName() + " (not a WAV, AIFF or FLAC file?)" };
    const auto channels = static_cast<int> (reader->numChannels);
    const auto rate = reader->sampleRate;
    const auto length = reader->lengthInSamples;
    if (channels != 1 && channels != 2)
        throw Failure { in.getFileName() + " has " + juce::String (channels) + " channels; Vorl takes mono or stereo" };
    if (length <= 0)
        throw Failure { in.getFileName() + " holds no audio" };
    if (! (rate > 0.0))
        throw Failure { in.getFileName() + " has no valid sample rate" };

    VorlProcessor processor;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! processor.setBusesLayout (layout))
        throw Failure { "the processor refused the " + set.getDescription() + " layout" };
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    if (auto* parameter = processor.parameterStore.getParameter ("vorl"))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (knob)));
    processor.prepareToPlay (rate, blockSize);

    Levels inputLevels, outputLevels;
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;

    writeFileSafely (out, [&] (juce::OutputStream* stream) {
        auto writer = createWriter (*outFormat, stream, rate, channels);
        if (writer == nullptr)
            throw Failure { "cannot write " + out.getFullPathName() };

        for (juce::int64 position = 0; position < length; position += blockSize)
        {
            const auto n = static_cast<int> (std::min<juce::int64> (blockSize, length - position));
            buffer.setSize (channels, n, false, false, true);
            if (! reader->read (&buffer, 0, n, position, true, true))
                throw Failure { "read error in " + in.getFullPathName() };
            inputLevels.add (buffer, n);
            processor.processBlock (buffer, midi);
            outputLevels.add (buffer, n);
            if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
                throw Failure { "cannot write " + out.getFullPathName() };
        }
    });
    processor.releaseResources();

    std::printf ("vorl-render: %s -> %s: knob %g, %s, %.0f Hz, %lld samples in blocks of %d; in %s; out %s; latency %d\n",
                 in.getFileName().toRawUTF8(), out.getFileName().toRawUTF8(), knob,
                 channels == 1 ? "mono" : "stereo", rate, static_cast<long long> (length), blockSize,
                 inputLevels.describe().toRawUTF8(), outputLevels.describe().toRawUTF8(),
                 processor.getLatencySamples());
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI framework;
    juce::StringArray args;
    for (auto i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    try
    {
        if (args.isEmpty() || args[0] == "--help" || args[0] == "-h")
        {
            std::fputs (usage, args.isEmpty() ? stderr : stdout);
            return args.isEmpty() ? 2 : 0;
        }
        if (args[0] == "--demo-clip")
            return writeDemoClip (args);
        return render (args);
    }
    catch (const Failure& failure)
    {
        std::fprintf (stderr, "vorl-render: error: %s\n", failure.message.toRawUTF8());
        return failure.exitCode;
    }
}
