#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace vorl::render
{
// BS.1770 / EBU R128 measurement through libebur128: integrated loudness, loudness range,
// sample and true peak, and the short-term loudness every 100 ms.
class LoudnessMeter
{
public:
    LoudnessMeter (int channels, double sampleRate);
    ~LoudnessMeter();

    void add (const juce::AudioBuffer<float>& buffer, int start, int count);

    struct Result
    {
        double integratedLufs = -HUGE_VAL;
        double rangeLu = 0.0;
        double samplePeakDbfs = -HUGE_VAL;
        double truePeakDbtp = -HUGE_VAL;
    };
    Result result() const;

    // Short-term loudness (3 s window) sampled every 100 ms of added audio.
    const std::vector<double>& shortTerm() const { return shortTermLufs; }

    static double loudnessRange (const std::vector<double>& shortTerm, bool complete);

private:
    struct State;
    std::unique_ptr<State> state;
    int channels;
    int stepLength, sinceStep = 0;
    juce::int64 samplesSeen = 0;
    std::vector<float> interleaved;
    std::vector<double> shortTermLufs;
};
} // namespace vorl::render
