#pragma once

#include "Loudness.h"
#include "Options.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

class VorlProcessor;

namespace vorl::render
{
// What the plot draws, in slices of 10 ms.
struct Trace
{
    double sliceSeconds = 0.01;
    std::vector<float> inputPeak, outputPeak, reductionDb, knob;
    std::vector<double> inputShortTerm, outputShortTerm;   // every 100 ms
};

struct Result
{
    LoudnessMeter::Result input, output, inputSettled, outputSettled;
    double settledFromSeconds = 0.0;
    double maxReductionDb = 0.0, meanReductionDb = 0.0;
    float partLevelDb = 0.0f;
    double partSeconds = 0.0;
    int latencySamples = 0;
    Trace trace;
};

// One file's render. Opened and prepared on the main thread; rendered on any one thread.
class Job
{
public:
    Job (const Options& options, const juce::File& input, const juce::File& output);
    ~Job();

    void render();

    const juce::File input, output;
    int channels = 0;
    double sampleRate = 0.0;
    juce::int64 length = 0;

    std::atomic<juce::int64> framesDone { 0 };
    juce::int64 framesTotal = 0;

    Result result;
    juce::String notice;  // set when the restored state is from a newer version
    juce::String error;   // set when render() failed

    VorlProcessor& getProcessor() { return *processor; }

private:
    const Options& options;
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<VorlProcessor> processor;
    juce::AudioFormat* outputFormat = nullptr;
    int outputBits = 32;

    void renderInto (juce::AudioFormatWriter& writer);
};

// The output format and bit depth for a file name, or a Failure that says why not.
std::pair<juce::AudioFormat*, int> outputFormatFor (juce::AudioFormatManager& formats, const juce::File& file,
                                                    std::optional<int> bits);
juce::AudioFormatManager& audioFormats();
void writeAtomically (const juce::File& target, const std::function<void (std::unique_ptr<juce::FileOutputStream>)>& write);
} // namespace vorl::render
