#include "Render.h"

#include "VorlProcessor.h"

#include <cmath>

namespace vorl::render
{
namespace
{
// The loudness meter needs a rate it can design its filters for; hosts run 8 kHz to 384 kHz.
constexpr double minimumRate = 1000.0, maximumRate = 768000.0;
} // namespace

juce::AudioFormatManager& audioFormats()
{
    static const auto formats = [] {
        auto m = std::make_unique<juce::AudioFormatManager>();
        m->registerFormat (new juce::WavAudioFormat(), true);
        m->registerFormat (new juce::AiffAudioFormat(), false);
        m->registerFormat (new juce::FlacAudioFormat(), false);
        return m;
    }();
    return *formats;
}

std::pair<juce::AudioFormat*, int> outputFormatFor (juce::AudioFormatManager& formats, const juce::File& file,
                                                    std::optional<int> bits)
{
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    if (format == nullptr)
        throw Failure { "cannot write " + file.getFileName() + ": the name must end in .wav, .aiff or .flac" };
    const auto isWav = dynamic_cast<juce::WavAudioFormat*> (format) != nullptr;
    const auto chosen = bits.value_or (isWav ? 32 : 24);
    if (chosen == 32 && ! isWav)
        throw Failure { file.getFileName() + ": 32-bit float output is written as WAV only; use --bits 24 or 16" };
    return { format, chosen };
}

void writeAtomically (const juce::File& target, const std::function<void (std::unique_ptr<juce::FileOutputStream>)>& write)
{
    // Written beside the target and moved over it only when complete: a failure leaves the
    // target as it was.
    juce::TemporaryFile temporary (target);
    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
    if (! stream->openedOk())
        throw Failure { "cannot write " + target.getFullPathName() + ": " + stream->getStatus().getErrorMessage() };
    write (std::move (stream));
    if (! temporary.overwriteTargetFileWithTemporary())
        throw Failure { "cannot write " + target.getFullPathName() };
}

Job::Job (const Options& o, const juce::File& in, const juce::File& out)
    : input (in), output (out), options (o)
{
    if (! input.existsAsFile())
        throw Failure { "no such file: " + input.getFullPathName() };
    if (input == output || (output.exists() && input.getLinkedTarget() == output.getLinkedTarget()))
        throw Failure { "OUT must not be IN: " + input.getFullPathName() };

    reader.reset (audioFormats().createReaderFor (input));
    if (reader == nullptr)
        throw Failure { input.getFullPathName() + ": not a readable WAV, AIFF or FLAC file" };
    channels = static_cast<int> (reader->numChannels);
    sampleRate = reader->sampleRate;
    length = reader->lengthInSamples;
    if (channels != 1 && channels != 2)
        throw Failure { input.getFullPathName() + ": has " + juce::String (channels) + " channels; Vorl takes mono or stereo" };
    // An impossible sample size in the header had the framework's reader looping over the file
    // for minutes (found by the input fuzzer).
    const auto bits = static_cast<int> (reader->bitsPerSample);
    if (bits < 1 || (bits > 32 && ! (bits == 64 && reader->usesFloatingPointData)))
        throw Failure { input.getFullPathName() + ": has " + juce::String (bits)
                        + "-bit samples; vorl-render reads up to 32-bit integer and 32- or 64-bit float" };
    if (length <= 0)
        throw Failure { input.getFullPathName() + ": holds no audio" };
    if (! (sampleRate >= minimumRate && sampleRate <= maximumRate))
        throw Failure { input.getFullPathName() + ": sample rate " + juce::String (sampleRate, 0)
                        + " Hz is outside what vorl-render renders (1 kHz to 768 kHz)" };
    if (o.rate && std::abs (*o.rate - sampleRate) > 1e-6)
        throw Failure { input.getFullPathName() + ": is at " + juce::String (sampleRate, 0) + " Hz, not "
                        + juce::String (*o.rate, 0) + " Hz; vorl-render does not resample" };

    std::tie (outputFormat, outputBits) = outputFormatFor (audioFormats(), output, o.bits);

    processor = std::make_unique<VorlProcessor>();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! processor->setBusesLayout (layout))
        throw Failure { "the processor refused the " + set.getDescription() + " layout" };

    if (o.stateIn != juce::File())
    {
        juce::MemoryBlock state;
        if (! o.stateIn.loadFileAsData (state))
            throw Failure { "cannot read the state file " + o.stateIn.getFullPathName() };
        if (VorlProcessor::readState (state.getData(), static_cast<int> (state.getSize())) == nullptr)
            throw Failure { o.stateIn.getFullPathName() + ": not a saved Vorl state" };
        processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }

    auto* knob = processor->parameterStore.getParameter ("vorl");
    const auto startKnob = o.automation ? o.automation->valueAt (0.0) : o.knob.value_or (o.stateIn != juce::File() ? -1.0 : 35.0);
    if (startKnob >= 0.0)
        knob->setValueNotifyingHost (knob->convertTo0to1 (static_cast<float> (startKnob)));

    processor->setRateAndBufferSizeDetails (sampleRate, o.blockSize);
    processor->prepareToPlay (sampleRate, o.blockSize);

    framesTotal = length + (o.compensate ? processor->getLatencySamples() : 0);
}

Job::~Job() = default;

void Job::render()
{
    try
    {
        writeAtomically (output, [this] (std::unique_ptr<juce::FileOutputStream> stream) {
            std::unique_ptr<juce::AudioFormatWriter> writer (
                outputFormat->createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (channels), outputBits, {}, 0));
            if (writer == nullptr)
                throw Failure { "cannot write " + output.getFullPathName() + " as " + juce::String (outputBits) + "-bit "
                                + outputFormat->getFormatName() };
            stream.release();   // the writer owns it now
            renderInto (*writer);
        });
    }
    catch (const Failure& failure)
    {
        error = failure.message;
    }
    catch (const std::exception& e)
    {
        error = output.getFullPathName() + ": " + e.what();
    }
    processor->releaseResources();
}

void Job::renderInto (juce::AudioFormatWriter& writer)
{
    const auto block = options.blockSize;
    const auto latency = processor->getLatencySamples();
    const auto drop = options.compensate ? latency : 0;
    auto* knob = processor->parameterStore.getParameter ("vorl");

    LoudnessMeter inputMeter (channels, sampleRate), outputMeter (channels, sampleRate);
    LoudnessMeter inputSettledMeter (channels, sampleRate), outputSettledMeter (channels, sampleRate);
    const auto settledFrom = length >= static_cast<juce::int64> (6.0 * sampleRate) ? static_cast<juce::int64> (3.0 * sampleRate) : length / 2;

    auto& trace = result.trace;
    const auto sliceLength = std::max (1, static_cast<int> (std::lround (trace.sliceSeconds * sampleRate)));
    const auto slices = static_cast<std::size_t> ((length + sliceLength - 1) / sliceLength);
    trace.inputPeak.assign (slices, 0.0f);
    trace.outputPeak.assign (slices, 0.0f);
    trace.reductionDb.assign (slices, 0.0f);
    trace.knob.assign (slices, 0.0f);

    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    juce::Random dither (0x766f726c);
    auto reductionSum = 0.0;
    juce::int64 processedFrames = 0;
    auto lastKnob = -1.0f;
    juce::int64 written = 0;

    const auto sliceOf = [&] (juce::int64 frame) { return std::min (slices - 1, static_cast<std::size_t> (frame / sliceLength)); };
    const auto addPeaks = [&] (std::vector<float>& peaks, juce::int64 firstFrame, int from, int count) {
        for (auto c = 0; c < channels; ++c)
        {
            const auto* x = buffer.getReadPointer (c);
            for (auto i = from; i < from + count; ++i)
            {
                auto& slot = peaks[sliceOf (firstFrame + i - from)];
                slot = std::max (slot, std::abs (x[i]));
            }
        }
    };
    const auto measure = [&] (LoudnessMeter& whole, LoudnessMeter& settled, juce::int64 firstFrame, int from, int count) {
        whole.add (buffer, from, count);
        const auto skip = static_cast<int> (std::clamp<juce::int64> (settledFrom - firstFrame, 0, count));
        if (skip < count)
            settled.add (buffer, from + skip, count - skip);
    };

    for (juce::int64 position = 0; position < framesTotal; position += block)
    {
        const auto n = static_cast<int> (std::min<juce::int64> (block, framesTotal - position));
        buffer.setSize (channels, n, false, false, true);
        buffer.clear();
        const auto fromFile = static_cast<int> (std::clamp<juce::int64> (length - position, 0, n));
        if (fromFile > 0)
        {
            if (! reader->read (&buffer, 0, fromFile, position, true, true))
                throw Failure { input.getFullPathName() + ": read error" };
            addPeaks (trace.inputPeak, position, 0, fromFile);
            measure (inputMeter, inputSettledMeter, position, 0, fromFile);
        }

        const auto seconds = static_cast<double> (position) / sampleRate;
        if (options.automation)
        {
            const auto k = static_cast<float> (options.automation->valueAt (seconds));
            if (k != lastKnob)
                knob->setValueNotifyingHost (knob->convertTo0to1 (k));
            lastKnob = k;
        }

        const auto bypassed = std::any_of (options.bypass.begin(), options.bypass.end(),
                                           [seconds] (const TimeRange& r) { return r.contains (seconds); });
        if (bypassed)
            processor->processBlockBypassed (buffer, midi);
        else
            processor->processBlock (buffer, midi);

        const auto reduction = processor->lastBlockReductionDb.load();
        if (! bypassed)
        {
            reductionSum += static_cast<double> (reduction) * n;
            processedFrames += n;
            result.maxReductionDb = std::max (result.maxReductionDb, static_cast<double> (reduction));
        }
        const auto knobNow = processor->parameterStore.getRawParameterValue ("vorl")->load();
        for (auto s = sliceOf (position); s <= sliceOf (std::min<juce::int64> (length - 1, position + n - 1)); ++s)
        {
            trace.reductionDb[s] = std::max (trace.reductionDb[s], reduction);
            trace.knob[s] = knobNow;
        }

        // Drop the latency when compensating; the rest is written.
        const auto skip = static_cast<int> (std::clamp<juce::int64> (drop - position, 0, n));
        const auto count = n - skip;
        if (count > 0)
        {
            if (outputBits == 16)
                for (auto c = 0; c < channels; ++c)
                {
                    auto* x = buffer.getWritePointer (c);
                    for (auto i = skip; i < n; ++i)
                        x[i] += (dither.nextFloat() - dither.nextFloat()) / 32768.0f;
                }
            addPeaks (trace.outputPeak, written, skip, count);
            measure (outputMeter, outputSettledMeter, written, skip, count);
            if (! writer.writeFromAudioSampleBuffer (buffer, skip, count))
                throw Failure { "cannot write " + output.getFullPathName() };
            written += count;
        }
        framesDone.store (position + n, std::memory_order_relaxed);
    }

    result.input = inputMeter.result();
    result.output = outputMeter.result();
    result.inputSettled = inputSettledMeter.result();
    result.outputSettled = outputSettledMeter.result();
    result.settledFromSeconds = static_cast<double> (settledFrom) / sampleRate;
    result.meanReductionDb = processedFrames > 0 ? reductionSum / static_cast<double> (processedFrames) : 0.0;
    result.partLevelDb = processor->engineState().readout().partLevelDb;
    result.partSeconds = processor->engineState().readout().partSeconds;
    result.latencySamples = latency;
    trace.inputShortTerm = inputMeter.shortTerm();
    trace.outputShortTerm = outputMeter.shortTerm();
}
} // namespace vorl::render
