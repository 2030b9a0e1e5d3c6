#include "VorlProcessor.h"

#include "PluginDescription.h"
#include "StateText.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr auto knobId = vorl::description::parameterId;
constexpr auto stateType = "STATE";

// Audio side raises a published maximum; the editor takes it with exchange (0).
void raiseMax (std::atomic<float>& slot, float v) noexcept
{
    auto seen = slot.load (std::memory_order_relaxed);
    while (v > seen && ! slot.compare_exchange_weak (seen, v, std::memory_order_relaxed)) {}
}
} // namespace

VorlProcessor::VorlProcessor (const vorl::engine::Kernels& kernels)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterStore (*this, nullptr, stateType, createParameterLayout()),
      engine (kernels)
{
    knobRawValue = parameterStore.getRawParameterValue (knobId);
    typedKnob = dynamic_cast<juce::AudioParameterFloat*> (parameterStore.getParameter (knobId));
    jassert (knobRawValue != nullptr && typedKnob != nullptr);
    setLatencySamples (vorl::engine::CompressorEngine::latencySamples);
}

juce::AudioProcessorValueTreeState::ParameterLayout VorlProcessor::createParameterLayout()
{
    auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (
        [] (float value, int) { return juce::String (value); });

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { knobId, vorl::description::parameterVersion }, "Vorl",
        juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f, 1.0f, false), 35.0f, attributes));
    return layout;
}

const juce::String VorlProcessor::getName() const
{
    return vorl::description::name;
}

bool VorlProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

float VorlProcessor::knobFromParameter() const noexcept
{
    return std::clamp (knobRawValue->load (std::memory_order_relaxed), 0.0f, 100.0f);
}

int VorlProcessor::processedChannels() const noexcept
{
    return std::min ({ getTotalNumInputChannels(), getTotalNumOutputChannels(), 2 });
}

void VorlProcessor::clearSurplusOutputs (juce::AudioBuffer<float>& buffer) const noexcept
{
    if (buffer.hasBeenCleared())
        return;
    const auto outputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    for (auto c = getTotalNumInputChannels(); c < outputs; ++c)
        buffer.clear (c, 0, buffer.getNumSamples());
}

void VorlProcessor::takePendingPartLevel() noexcept
{
    if (partLevelPending.exchange (false, std::memory_order_acquire))
        engine.restorePartLevel (pendingPartLevelDb.load (std::memory_order_relaxed),
                                 pendingPartSeconds.load (std::memory_order_relaxed));
}

void VorlProcessor::prepareToPlay (double sampleRate, int)
{
    // The knob rests at the parameter's value: playback starts there without a glide.
    engine.setKnob (knobFromParameter());
    engine.prepare (sampleRate > 0.0 ? sampleRate : 44100.0);
    takePendingPartLevel();
    setLatencySamples (vorl::engine::CompressorEngine::latencySamples);
}

void VorlProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    clearSurplusOutputs (buffer);
    const auto channels = std::min (processedChannels(), buffer.getNumChannels());
    const auto numSamples = buffer.getNumSamples();

    blockCounter.fetch_add (1, std::memory_order_relaxed);
    takePendingPartLevel();

    auto blockPeak = 0.0f;
    if (! buffer.hasBeenCleared())
    {
        for (auto c = 0; c < channels; ++c)
        {
            const auto range = buffer.findMinMax (c, 0, numSamples);
            blockPeak = std::max ({ blockPeak, std::abs (range.getStart()), std::abs (range.getEnd()) });
        }
    }
    raiseMax (peakInputLevel, blockPeak);

    engine.setKnob (knobFromParameter());
    engine.process (buffer.getArrayOfWritePointers(), channels, numSamples);

    const auto readout = engine.readout();
    // A restore that landed during this block is newer than the engine's level: leave its copy.
    if (! partLevelPending.load (std::memory_order_acquire))
    {
        savedPartLevelDb.store (readout.partLevelDb, std::memory_order_relaxed);
        savedPartSeconds.store (readout.partSeconds, std::memory_order_relaxed);
    }
    lastBlockReductionDb.store (readout.blockPeakReductionDb, std::memory_order_relaxed);
    raiseMax (peakReductionDb, readout.blockPeakReductionDb);
}

void VorlProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    clearSurplusOutputs (buffer);
    const auto channels = std::min (processedChannels(), buffer.getNumChannels());
    engine.bypass (buffer.getArrayOfWritePointers(), channels, buffer.getNumSamples());

    lastBlockReductionDb.store (0.0f, std::memory_order_relaxed);
    blockCounter.fetch_add (1, std::memory_order_relaxed);
}

juce::AudioProcessorEditor* VorlProcessor::createEditor()
{
    return editorFactory ? editorFactory (*this) : nullptr;
}

void VorlProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto xml = parameterStore.copyState().createXml();
    if (xml == nullptr)
        return;

    // A restore the audio thread has not taken yet is what the next block will play.
    const auto pending = partLevelPending.load (std::memory_order_acquire);
    const auto seconds = pending ? std::min (pendingPartSeconds.load (std::memory_order_relaxed), 10.0)
                                 : savedPartSeconds.load (std::memory_order_relaxed);
    const auto levelDb = pending ? pendingPartLevelDb.load (std::memory_order_relaxed)
                                 : savedPartLevelDb.load (std::memory_order_relaxed);
    if (seconds > 0.0)
    {
        xml->setAttribute ("partLevelDb", double (levelDb));
        xml->setAttribute ("partSeconds", seconds);
    }
    copyXmlToBinary (*xml, destData);
}

std::unique_ptr<juce::XmlElement> VorlProcessor::readState (const void* data, int sizeInBytes)
{
    if (! vorl::isSafeStateText (data, sizeInBytes))
        return nullptr;
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (stateType))
        return nullptr;
    return xml;
}

void VorlProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = readState (data, sizeInBytes);
    if (xml == nullptr)
        return;

    const auto seconds = xml->getDoubleAttribute ("partSeconds", 0.0);
    const auto levelDb = float (xml->getDoubleAttribute ("partLevelDb", -18.0));
    // A level that is not a number would be refused by the engine but saved again as is.
    if (seconds > 0.0 && std::isfinite (levelDb))
    {
        pendingPartLevelDb.store (levelDb, std::memory_order_relaxed);
        pendingPartSeconds.store (seconds, std::memory_order_relaxed);
        partLevelPending.store (true, std::memory_order_release);
        savedPartLevelDb.store (levelDb, std::memory_order_relaxed);
        savedPartSeconds.store (std::min (seconds, 10.0), std::memory_order_relaxed);
    }

    xml->removeAttribute ("partLevelDb");
    xml->removeAttribute ("partSeconds");
    parameterStore.replaceState (juce::ValueTree::fromXml (*xml));
}
