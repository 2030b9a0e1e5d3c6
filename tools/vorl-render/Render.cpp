/*
 * Takes one audio file through a VorlProcessor and measures what went in and what came out. The
 * Job constructor does the checking and preparation: it opens the input, compares its declared
 * length with what the file holds, picks the output format and sets up the processor, throwing
 * Failure if a step cannot be done. Job::render then opens a writer on a temporary file and lets
 * renderInto pull blocks from the reader, process them in place, meter them and write them. Errors
 * during that pass end up as text in the job, which lets it run on a worker thread. framesDone is
 * published as the pass goes on; the results are filled in at its end.
 */
#include "Render.h"

#include "VorlProcessor.h"

#include <FLAC/stream_decoder.h>

#include <cmath>
#include <cstring>

namespace vorl::render
{
namespace
{
// The loudness meter needs a rate it can design its filters for; hosts run 8 kHz to 384 kHz.
constexpr double minimumRate = 1000.0, maximumRate = 768000.0;

// Frames of FLAC audio that decode, counted by running the decoder over the whole stream; a
// frame cut short by the end of the file does not decode.
juce::int64 flacFramesDecoded (const juce::File& file)
{
    struct Count
    {
        // Called by the decoder for each decoded frame. blocksize counts samples per channel,
        // which is the unit of lengthInSamples, so the sum can be compared with the header's
        // length directly.
        static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* frames)
        {
            *static_cast<juce::int64*> (frames) += frame->header.blocksize;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }
        // libFLAC refuses to start without an error callback. This one ignores the report, so
        // decoding carries on to the end of the stream.
        static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}
    };
    juce::int64 frames = 0;
    std::unique_ptr<FLAC__StreamDecoder, decltype (&FLAC__stream_decoder_delete)> decoder (FLAC__stream_decoder_new(),
                                                                                          &FLAC__stream_decoder_delete);
    if (decoder == nullptr
        || FLAC__stream_decoder_init_file (decoder.get(), file.getFullPathName().toRawUTF8(), Count::write, nullptr, Count::error, &frames)
               != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return -1;
    // The return value is not needed: however the decoder stops, the count covers what it
    // delivered until then.
    FLAC__stream_decoder_process_until_end_of_stream (decoder.get());
    return frames;
}

// Frames the file really holds, which is fewer than its header declares when the file was cut
// short; -1 when that cannot be told. Uncompressed data is measured against the file's size.
juce::int64 framesHeld (const juce::File& file, const juce::AudioFormatReader& reader)
{
    auto& formats = audioFormats();
    for (auto i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (format->getFormatName() != reader.getFormatName())
            continue;
        // The size of a compressed file says nothing about its length, so a FLAC file is decoded
        // once in full just to count it.
        if (dynamic_cast<juce::FlacAudioFormat*> (format) != nullptr)
            return flacFramesDecoded (file);
        std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format->createMemoryMappedReader (file));
        if (mapped == nullptr)
            return -1;
        // Mapping is clipped to the file; a file that ends before its data begins maps nothing.
        return mapped->mapEntireFile() ? mapped->getMappedSection().getEnd() : 0;
    }
    // No registered format bears the reader's name. The caller takes -1 as no evidence of
    // truncation and goes by the header.
    return -1;
}

// A WAV written to a pipe cannot go back to fill in its sizes: its data chunk declares an
// unknown length (0xffffffff, sox's 0x7ffff000, or 0) and runs to the end of the file. This
// presents such a file with the sizes of what it really holds, so that it reads as whole.
class StreamedWav final : public juce::InputStream
{
public:
    // Null unless FILE is a RIFF WAV whose data chunk declares an unknown length.
    static std::unique_ptr<StreamedWav> open (const juce::File& file)
    {
        auto in = std::make_unique<juce::FileInputStream> (file);
        if (! in->openedOk())
            return {};
        const auto fileSize = in->getTotalLength();
        char id[4];
        if (in->read (id, 4) != 4 || juce::String (id, 4) != "RIFF")
            return {};
        const auto riffSize = static_cast<juce::uint32> (in->readInt());
        if (in->read (id, 4) != 4 || juce::String (id, 4) != "WAVE")
            return {};
        const auto riffUnknown = riffSize == 0 || riffSize == 0xffffffffu || riffSize == 0x7ffff024u;   // sox: its data's + 36
        // Only the header is held in memory; a streamed data chunk follows a few small chunks.
        constexpr juce::int64 headerLimit = 1 << 20;
        // Eight bytes are a chunk's id and size, so the loop ends when no whole chunk header is
        // left. A chunk that reaches beyond the first 1 MiB ends it too, and the file is then read
        // as an ordinary one.
        while (in->getPosition() + 8 <= std::min (fileSize, headerLimit))
        {
            if (in->read (id, 4) != 4)
                return {};
            const auto sizeAt = in->getPosition();
            // Read as unsigned, so that 0xffffffff is a very large size and not -1, which would
            // move the position backwards.
            const auto size = static_cast<juce::uint32> (in->readInt());
            const auto dataStart = in->getPosition();
            if (juce::String (id, 4) != "data")
            {
                // RIFF pads chunks to an even length without counting the pad byte: a chunk of 5
                // bytes takes up 6.
                in->setPosition (dataStart + size + (size & 1));
                continue;
            }
            // An empty data chunk is a real one when the RIFF size says other chunks follow it.
            const auto unknown = size == 0xffffffffu || size == 0x7ffff000u
                              || (size == 0 && (riffUnknown || 8 + static_cast<juce::int64> (riffSize) <= dataStart));
            // Example for a zero size with the data starting at 44: a RIFF size of 36 ends at 8 +
            // 36 = 44, so nothing follows and the length is unknown. A RIFF size of 60 ends at 68,
            // so the chunk really is empty. A file with no bytes after the header is also left to
            // the ordinary reader.
            if (! unknown || fileSize <= dataStart)
                return {};
            // Capped one below 0xffffffff so that the size written into the header cannot be the
            // unknown marker again. A file of 1044 bytes with its data at 44 holds 1000.
            const auto held = static_cast<juce::uint32> (std::min<juce::int64> (fileSize - dataStart, 0xfffffffe));
            juce::MemoryBlock header;
            in->setPosition (0);
            in->readIntoMemoryBlock (header, dataStart);
            auto* bytes = static_cast<char*> (header.getData());
            // Stores a value in little-endian order, as RIFF wants it: 1000 (0x3e8) becomes e8 03
            // 00 00.
            const auto put = [bytes] (juce::int64 at, juce::uint32 value) {
                for (auto i = 0; i < 4; ++i)
                    bytes[at + i] = static_cast<char> ((value >> (8 * i)) & 0xff);
            };
            put (sizeAt, held);
            // The RIFF size leaves out its own first 8 bytes: 44 - 8 + 1000 = 1036 for the file of
            // 1044 bytes.
            put (4, static_cast<juce::uint32> (std::min<juce::int64> (dataStart - 8 + held, 0xffffffff)));
            // The constructor is private, so std::make_unique cannot reach it.
            return std::unique_ptr<StreamedWav> (new StreamedWav (std::move (in), std::move (header), dataStart + held));
        }
        return {};
    }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 p) override
    {
        position = std::clamp<juce::int64> (p, 0, length);
        return true;
    }
    // Serves the patched header from memory and the rest from the file. The header is as long as
    // the bytes it replaces, so positions match the file's offsets. A read of 10 bytes at 40 with
    // a 44-byte header takes 4 from memory and 6 from the file.
    int read (void* dest, int bytes) override
    {
        auto* out = static_cast<char*> (dest);
        auto done = 0;
        const auto headerSize = static_cast<juce::int64> (header.getSize());
        if (position < headerSize && bytes > 0)
        {
            done = static_cast<int> (std::min<juce::int64> (bytes, headerSize - position));
            std::memcpy (out, static_cast<const char*> (header.getData()) + position, static_cast<size_t> (done));
            position += done;
        }
        const auto rest = static_cast<int> (std::min<juce::int64> (bytes - done, length - position));
        if (rest > 0 && file->setPosition (position))
        {
            const auto got = file->read (out + done, rest);
            // A negative result counts as nothing read, so the position never moves back.
            position += std::max (got, 0);
            done += std::max (got, 0);
        }
        return done;
    }

private:
    StreamedWav (std::unique_ptr<juce::FileInputStream> in, juce::MemoryBlock h, juce::int64 end)
        : file (std::move (in)), header (std::move (h)), length (end) {}

    std::unique_ptr<juce::FileInputStream> file;
    juce::MemoryBlock header;
    juce::int64 length = 0, position = 0;
};
} // namespace

juce::AudioFormatManager& audioFormats()
{
    // Built once, on first use, and shared from then on; C++ makes the initialisation of a local
    // static thread-safe. The manager owns the formats, so pointers to them stay valid after this
    // function returns.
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
    // Without a requested depth, WAV gets 32-bit float and the other formats 24-bit, since 32 is
    // accepted for WAV alone.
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
    // The callback takes the stream over, so the file is flushed and closed before it is moved. If
    // the callback throws, the move is never reached and the TemporaryFile deletes what was
    // written.
    write (std::move (stream));
    if (! temporary.overwriteTargetFileWithTemporary())
        throw Failure { "cannot write " + target.getFullPathName() };
}

Job::Job (const Options& o, const juce::File& in, const juce::File& out)
    : input (in), output (out), options (o)
{
    if (! input.existsAsFile())
        throw Failure { "no such file: " + input.getFullPathName() };
    // The second test catches two paths that lead to one file through a symbolic link. Without it
    // the render would replace its own input.
    if (input == output || (output.exists() && input.getLinkedTarget() == output.getLinkedTarget()))
        throw Failure { "OUT must not be IN: " + input.getFullPathName() };

    // Tried first, because an ordinary reader would believe the placeholder length in the header.
    auto streamed = StreamedWav::open (input);
    const auto lengthUnknown = streamed != nullptr;
    // The reader takes the stream over, and the true argument has it deleted even when no reader
    // can be made.
    if (streamed != nullptr)
        reader.reset (juce::WavAudioFormat().createReaderFor (streamed.release(), true));
    else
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
    // renderInto relies on at least one frame: with none there would be no slices, and its index
    // of the last slice would wrap around.
    if (length <= 0)
        throw Failure { input.getFullPathName() + ": holds no audio" };
    // Written as a negated range so that a rate that is not a number is refused too; comparing it
    // with < and > would let it through.
    if (! (sampleRate >= minimumRate && sampleRate <= maximumRate))
        throw Failure { input.getFullPathName() + ": sample rate " + juce::String (sampleRate, 0)
                        + " Hz is outside what vorl-render renders (1 kHz to 768 kHz)" };
    // A streamed WAV's length is what it holds by construction.
    const auto held = lengthUnknown ? length : framesHeld (input, *reader);
    // A held count of -1 means it could not be told, and passes. A header of 480000 frames at 48
    // kHz over a file holding 240000 is refused as 10.00 s against 5.00 s.
    if (held >= 0 && held < length)
        throw Failure { input.getFullPathName() + ": truncated: header says " + juce::String (static_cast<double> (length) / sampleRate, 2)
                        + " s, the file holds " + juce::String (static_cast<double> (held) / sampleRate, 2) + " s" };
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
        const auto xml = VorlProcessor::readState (state.getData(), static_cast<int> (state.getSize()));
        if (xml == nullptr)
            throw Failure { o.stateIn.getFullPathName() + ": not a saved Vorl state" };
        // A newer state is not an error: it is restored as far as possible, and the notice is kept
        // for the caller to print.
        if (const auto version = VorlProcessor::formatVersionOf (*xml); version > VorlProcessor::stateFormatVersion)
            notice = o.stateIn.getFullPathName() + ": saved by a newer Vorl (state format " + juce::String (version)
                     + ", this one reads " + juce::String (VorlProcessor::stateFormatVersion)
                     + "); restored as far as this version understands it";
        processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }

    auto* knob = &processor->knobParameter();
    // Automation wins over a fixed knob, and both win over the restored state, which is why the
    // state is loaded first. The -1 stands for leaving the knob where the state put it; with none
    // of the three it starts at 35.
    const auto startKnob = o.automation ? o.automation->valueAt (0.0) : o.knob.value_or (o.stateIn != juce::File() ? -1.0 : 35.0);
    if (startKnob >= 0.0)
        knob->setValueNotifyingHost (knob->convertTo0to1 (static_cast<float> (startKnob)));

    // The latency is asked for only after preparing, when the processor knows its rate and block
    // size.
    processor->setRateAndBufferSizeDetails (sampleRate, o.blockSize);
    processor->prepareToPlay (sampleRate, o.blockSize);

    // With compensation the pass runs on for the length of the latency, to push out the end of the
    // audio. For 48000 frames and a latency of 480, 48480 are processed, the first 480 dropped and
    // 48000 written.
    framesTotal = length + (o.compensate ? processor->getLatencySamples() : 0);
}

Job::~Job() = default;

// Runs on a worker thread, where an exception that escaped would end the whole program, so
// failures are turned into the job's error text.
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
            // The writer is destroyed when the callback returns, which completes the file's header
            // before writeAtomically moves it over the target.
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
    // Reached after a failure as well. The processor itself stays alive, since its state may still
    // be asked for.
    processor->releaseResources();
}

void Job::renderInto (juce::AudioFormatWriter& writer)
{
    const auto block = options.blockSize;
    const auto latency = processor->getLatencySamples();
    const auto drop = options.compensate ? latency : 0;
    auto* knob = &processor->knobParameter();

    LoudnessMeter inputMeter (channels, sampleRate), outputMeter (channels, sampleRate);
    LoudnessMeter inputSettledMeter (channels, sampleRate), outputSettledMeter (channels, sampleRate);
    // The settled meters leave out the opening: the first 3 s of a file of at least 6 s, otherwise
    // its first half. A 10 s file is measured from 3 s, a 4 s file from 2 s.
    const auto settledFrom = length >= static_cast<juce::int64> (6.0 * sampleRate) ? static_cast<juce::int64> (3.0 * sampleRate) : length / 2;

    auto& trace = result.trace;
    const auto sliceLength = std::max (1, static_cast<int> (std::lround (trace.sliceSeconds * sampleRate)));
    // Rounded up so that a partial slice at the end gets its own entry: 1000 frames in slices of
    // 480 make 3.
    const auto slices = static_cast<std::size_t> ((length + sliceLength - 1) / sliceLength);
    trace.inputPeak.assign (slices, 0.0f);
    trace.outputPeak.assign (slices, 0.0f);
    trace.reductionDb.assign (slices, 0.0f);
    trace.knob.assign (slices, 0.0f);

    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    // The fixed seed makes the dither, and with it a 16-bit output, repeat from run to run.
    juce::Random dither (0x766f726c);
    auto reductionSum = 0.0;
    juce::int64 processedFrames = 0;
    auto lastKnob = -1.0f;
    // Counts frames in the output file, which trail the position by the dropped latency when
    // compensating. Output peaks and meters go by it, so they line up with the input's.
    juce::int64 written = 0;

    // Frames beyond the input's end, fed to flush the latency, are counted in the last slice
    // instead of running off the arrays.
    const auto sliceOf = [&] (juce::int64 frame) { return std::min (slices - 1, static_cast<std::size_t> (frame / sliceLength)); };
    // firstFrame is the place in the file of the sample at index from. A slice keeps the largest
    // absolute value over all channels.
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
        // The part of the block that lies before settledFrom. With settledFrom at 144000, a block
        // of 512 from 143872 skips 128 samples and gives 384 to the settled meter.
        const auto skip = static_cast<int> (std::clamp<juce::int64> (settledFrom - firstFrame, 0, count));
        if (skip < count)
            settled.add (buffer, from + skip, count - skip);
    };

    for (juce::int64 position = 0; position < framesTotal; position += block)
    {
        const auto n = static_cast<int> (std::min<juce::int64> (block, framesTotal - position));
        // The last argument avoids reallocation, so a shorter last block reuses the memory already
        // there.
        buffer.setSize (channels, n, false, false, true);
        // Samples past the end of the file must be silence. With 48000 frames, blocks of 512 and a
        // latency of 480, the block at 47616 reads 384 frames and leaves 128 silent.
        buffer.clear();
        const auto fromFile = static_cast<int> (std::clamp<juce::int64> (length - position, 0, n));
        if (fromFile > 0)
        {
            if (! reader->read (&buffer, 0, fromFile, position, true, true))
                throw Failure { input.getFullPathName() + ": read error" };
            // The input has to be measured here, since the processor overwrites the same buffer.
            addPeaks (trace.inputPeak, position, 0, fromFile);
            measure (inputMeter, inputSettledMeter, position, 0, fromFile);
        }

        // Automation and bypass are both decided at the start of a block, so a change that falls
        // inside a block takes effect with the next one. Smaller blocks follow them more closely.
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
        // Bypassed blocks count towards neither the mean nor the maximum reduction.
        if (! bypassed)
        {
            // Weighted by length, so that a short block counts for less: 512 frames at 2 dB and
            // 256 at 5 dB average 3 dB.
            reductionSum += static_cast<double> (reduction) * n;
            processedFrames += n;
            result.maxReductionDb = std::max (result.maxReductionDb, static_cast<double> (reduction));
        }
        const auto knobNow = processor->knobParameter().get();
        // A block can touch several slices, and a slice several blocks: the reduction keeps its
        // largest value, the knob its latest.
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
            // The difference of two uniform random numbers gives triangular dither of up to one
            // 16-bit step either way. It is added before the output is metered, so the meters see
            // it too.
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
        // Relaxed order is enough for a progress count; it does not publish the results, which are
        // stored below.
        framesDone.store (position + n, std::memory_order_relaxed);
    }

    result.input = inputMeter.result();
    result.output = outputMeter.result();
    result.inputSettled = inputSettledMeter.result();
    result.outputSettled = outputSettledMeter.result();
    result.settledFromSeconds = static_cast<double> (settledFrom) / sampleRate;
    // If the whole file was bypassed there is nothing to average, and the mean is 0.
    result.meanReductionDb = processedFrames > 0 ? reductionSum / static_cast<double> (processedFrames) : 0.0;
    result.partLevelDb = processor->engineState().readout().partLevelDb;
    result.partSeconds = processor->engineState().readout().partSeconds;
    result.latencySamples = latency;
    // Copied out because the meters end with this function.
    trace.inputShortTerm = inputMeter.shortTerm();
    trace.outputShortTerm = outputMeter.shortTerm();
}
} // namespace vorl::render
