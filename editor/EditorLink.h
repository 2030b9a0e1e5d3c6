#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

namespace vorl
{
    // What the editor knows of its processor: the knob parameter and the values the audio thread
    // publishes. The editor only reads them, except that it takes the two peaks by exchange with
    // 0 whenever blockCounter has moved, which starts the audio side's next collection window.
    struct EditorLink
    {
        juce::AudioProcessor& processor;
        juce::AudioParameterFloat& knob;
        const std::atomic<std::int32_t>& blockCounter;
        const std::atomic<float>& lastBlockReductionDb;
        std::atomic<float>& peakReductionDb;
        std::atomic<float>& peakInputLevel;
    };
}
