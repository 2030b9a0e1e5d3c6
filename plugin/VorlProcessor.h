#pragma once

#include "CompressorEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

// The object the host talks to: buses, the `vorl` parameter, the saved state and the engine.
// The audio thread publishes four values for the editor; everything else stays on its side.
class VorlProcessor : public juce::AudioProcessor
{
public:
    // Hosts take the kernels the processor runs best; tests and benchmarks pin one.
    explicit VorlProcessor (const vorl::engine::Kernels& kernels = vorl::engine::productKernels());
    ~VorlProcessor() override = default;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    bool supportsDoublePrecisionProcessing() const override { return false; }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool supportsMPE() const override { return false; }

    // The editor comes from a factory the plug-in entry installs, so that this class and the
    // tools built on it do not depend on the editor.
    using EditorFactory = std::function<juce::AudioProcessorEditor* (VorlProcessor&)>;
    void setEditorFactory (EditorFactory factory) { editorFactory = std::move (factory); }
    bool hasEditor() const override { return editorFactory != nullptr; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }   // hosts list programs by name
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // The XML of a saved state, or null when the bytes are not one (or not safe to parse).
    static std::unique_ptr<juce::XmlElement> readState (const void* data, int sizeInBytes);

    // The format a save writes, in the root's "formatVersion". A state saved before the format
    // carried its version reads as 0; a newer one is read as far as this version understands
    // it, and what it does not understand is kept and saved again.
    static constexpr int stateFormatVersion = 1;
    static double formatVersionOf (const juce::XmlElement& state);

    juce::AudioProcessorValueTreeState parameterStore;

    // The knob, 0 to 100; the one parameter of the store.
    juce::AudioParameterFloat& knobParameter() const noexcept { return *typedKnob; }

    // Published for the editor. The audio side raises the maxima; the editor takes them with
    // exchange (0) whenever blockCounter has moved.
    std::atomic<float> lastBlockReductionDb { 0.0f };
    std::atomic<float> peakReductionDb { 0.0f };
    std::atomic<float> peakInputLevel { 0.0f };
    std::atomic<std::int32_t> blockCounter { 0 };

    // Read-only view of the signal state for offline tools and tests; never used by the editor.
    const vorl::engine::CompressorEngine& engineState() const noexcept { return engine; }

private:
    void clearSurplusOutputs (juce::AudioBuffer<float>& buffer) const noexcept;
    int processedChannels() const noexcept;
    void takePendingPartLevel() noexcept;
    float knobFromParameter() const noexcept;

    std::atomic<float>* knobRawValue = nullptr;
    juce::AudioParameterFloat* typedKnob = nullptr;
    EditorFactory editorFactory;
    vorl::engine::CompressorEngine engine;

    // Copies of the learned level for saving; written by the audio thread after every processed
    // block and by a restore, read by a save. They need not be read as a pair.
    std::atomic<float> savedPartLevelDb { 0.0f };
    std::atomic<double> savedPartSeconds { 0.0 };

    // A restored level on its way to the audio thread: the values first, then the flag (release);
    // the audio side takes the flag (acquire) before it reads them.
    std::atomic<float> pendingPartLevelDb { 0.0f };
    std::atomic<double> pendingPartSeconds { 0.0 };
    std::atomic<bool> partLevelPending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorlProcessor)
};
