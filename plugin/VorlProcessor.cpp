#include "VorlProcessor.h"

#include "PluginDescription.h"
#include "StateText.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr auto knobId = vorl::description::parameterId;
constexpr auto stateType = "STATE";
constexpr auto versionKey = "formatVersion";
constexpr auto levelKey = "partLevelDb";
constexpr auto secondsKey = "partSeconds";

// The knob as the framework's float parameter, except that a value that is not a number leaves it
// where it was. The framework's range passes NaN on; every way a host, a restore or the editor
// sets the parameter ends in setValue, which stores the value and then reports it here, before
// any listener or the store's raw value hears of it. The last number is put back unannounced.
class KnobParameter final : public juce::AudioParameterFloat
{
public:
    KnobParameter (const juce::ParameterID& id, const juce::String& knobName, const juce::NormalisableRange<float>& knobRange,
                   float defaultValue, const juce::AudioParameterFloatAttributes& attributes)
        : juce::AudioParameterFloat (id, knobName, knobRange, defaultValue, attributes), lastNumber (defaultValue)
    {
    }

private:
    void valueChanged (float newValue) override
    {
        if (std::isnan (newValue))
        {
            auto& parameter = static_cast<juce::AudioProcessorParameter&> (*this);
            parameter.setValue (convertTo0to1 (lastNumber.load (std::memory_order_relaxed)));
            return;
        }
        lastNumber.store (newValue, std::memory_order_relaxed);
    }

    std::atomic<float> lastNumber;
};

// XML names an attribute once in an element. The framework's reader takes a name twice, and its
// tree folds "base64:" names into the plain ones; the tree then reads the first of two where its
// writer keeps the last, so a knob could be restored from one text and saved as another.
bool repeatsAName (const juce::ValueTree& node)
{
    std::vector<const void*> names;   // an Identifier's pooled text: equal names share it
    names.reserve (static_cast<std::size_t> (node.getNumProperties()));
    for (auto i = 0; i < node.getNumProperties(); ++i)
        names.push_back (node.getPropertyName (i).getCharPointer().getAddress());
    std::sort (names.begin(), names.end());
    if (std::adjacent_find (names.begin(), names.end()) != names.end())
        return true;
    return std::any_of (node.begin(), node.end(), [] (const juce::ValueTree& child) { return repeatsAName (child); });
}

// Audio side raises a published maximum; the editor takes it with exchange (0).
void raiseMax (std::atomic<float>& slot, float v) noexcept
{
    auto seen = slot.load (std::memory_order_relaxed);
    // A failed exchange reloads seen, so if the editor resets the slot to 0 meanwhile, v is
    // compared again and not lost. A smaller v leaves the slot alone: 0.3 against 0.5 keeps 0.5.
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
    layout.add (std::make_unique<KnobParameter> (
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
    // Input must equal output, so mono to stereo and a disabled input are both refused.
    return layouts.getMainInputChannelSet() == output;
}

// A NaN passes the clamp; the engine ignores it and the knob stays at its last number.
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
    // Outputs with no matching input may hold stale data: one input and two outputs would clear
    // channel 1.
    const auto outputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    for (auto c = getTotalNumInputChannels(); c < outputs; ++c)
        buffer.clear (c, 0, buffer.getNumSamples());
}

void VorlProcessor::takePendingPartLevel() noexcept
{
    // The flag is lowered before the values are read, so a restore that lands in between raises it
    // again and is taken on the next call.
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

    // Measured before the engine overwrites the buffer. The extremes are signed, so -0.8 and 0.5
    // give a peak of 0.8; a cleared buffer counts as 0 without a scan.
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
    // Asking for write pointers drops the buffer's cleared mark, so the hasBeenCleared tests have
    // to come earlier.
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
    // A waiting restore is not taken here and the saved level stays as it was; both wait for the
    // next processBlock.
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

    // A restore the audio thread has not taken yet is what the next block will play; it was
    // capped and clamped as the engine will take it.
    const auto pending = partLevelPending.load (std::memory_order_acquire);
    const auto seconds = pending ? pendingPartSeconds.load (std::memory_order_relaxed)
                                 : savedPartSeconds.load (std::memory_order_relaxed);
    const auto levelDb = pending ? pendingPartLevelDb.load (std::memory_order_relaxed)
                                 : savedPartLevelDb.load (std::memory_order_relaxed);
    xml->setAttribute (versionKey, stateFormatVersion);
    if (seconds > 0.0)
    {
        xml->setAttribute (levelKey, double (levelDb));
        xml->setAttribute (secondsKey, seconds);
    }
    copyXmlToBinary (*xml, destData);
}

std::unique_ptr<juce::XmlElement> VorlProcessor::readState (const void* data, int sizeInBytes)
{
    if (! vorl::isSafeStateText (data, sizeInBytes))
        return nullptr;
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (stateType) || repeatsAName (juce::ValueTree::fromXml (*xml)))
        return nullptr;
    return xml;
}

double VorlProcessor::formatVersionOf (const juce::XmlElement& state)
{
    return vorl::numberIn (state.getStringAttribute (versionKey)).value_or (0.0);
}

void VorlProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readState (data, sizeInBytes);
    if (xml == nullptr)
        return;
    // Read as the store will read it, from the tree.
    auto tree = juce::ValueTree::fromXml (*xml);
    const auto numberAt = [] (const juce::ValueTree& node, const char* key) {
        return vorl::numberIn (node.getProperty (key).toString());
    };

    // A level or a duration that is malformed or not finite counts as missing, and so does the
    // pair: a level is learned from both or not at all. Both are capped and clamped here as the
    // engine takes them, so a save before the next block writes what will play.
    const auto seconds = numberAt (tree, secondsKey);
    const auto levelDb = tree.hasProperty (levelKey) ? numberAt (tree, levelKey) : std::optional<double> (-18.0);
    if (seconds && *seconds > 0.0 && levelDb)
    {
        const auto level = static_cast<float> (std::clamp (*levelDb, -80.0, 6.0));
        const auto held = std::min (*seconds, 10.0);
        pendingPartLevelDb.store (level, std::memory_order_relaxed);
        pendingPartSeconds.store (held, std::memory_order_relaxed);
        partLevelPending.store (true, std::memory_order_release);
        savedPartLevelDb.store (level, std::memory_order_relaxed);
        savedPartSeconds.store (held, std::memory_order_relaxed);
    }
    for (const auto* key : { versionKey, levelKey, secondsKey })
        tree.removeProperty (key, nullptr);

    // A knob that is not a number leaves the knob where it is, and says so in the tree the next
    // save writes. A number out of range is clamped by the parameter. The store takes the knob
    // from every child that names it.
    for (auto child : tree)
        if (child.getProperty ("id").toString() == knobId && child.hasProperty ("value") && ! numberAt (child, "value"))
            child.setProperty ("value", knobParameter().get(), nullptr);

    parameterStore.replaceState (tree);
}
