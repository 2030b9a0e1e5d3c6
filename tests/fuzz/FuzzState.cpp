// Arbitrary bytes as a saved project state: as raw bytes, and (odd first byte) the rest as XML text
// inside the framework's binary wrapper, so the parser and the attribute handling are reached.

#include "StateText.h"
#include "VorlProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
struct Instance
{
    juce::ScopedJuceInitialiser_GUI framework;
    VorlProcessor processor;
    juce::AudioBuffer<float> buffer { 2, 64 };
    juce::MidiBuffer midi;

    Instance() { processor.prepareToPlay (48000.0, 64); }
};

void check (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static Instance instance;
    auto& p = instance.processor;

    if (size > 0 && (data[0] & 1) != 0)
    {
        // The framework's binary wrapper around the rest as XML text: magic, length, text, 0.
        juce::MemoryBlock wrapped;
        const auto magic = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (0x21324356));
        const auto length = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (size));
        wrapped.append (&magic, 4);
        wrapped.append (&length, 4);
        wrapped.append (data + 1, size - 1);
        wrapped.append ("", 1);
        p.setStateInformation (wrapped.getData(), static_cast<int> (wrapped.getSize()));
    }
    else
    {
        p.setStateInformation (data, static_cast<int> (size));
    }

    // The restored values reach the engine in the next block; everything must stay finite.
    for (auto c = 0; c < 2; ++c)
        for (auto i = 0; i < 64; ++i)
            instance.buffer.setSample (c, i, 0.25f * std::sin (0.1f * static_cast<float> (i)));
    p.processBlock (instance.buffer, instance.midi);
    for (auto c = 0; c < 2; ++c)
        for (auto i = 0; i < 64; ++i)
            check (std::isfinite (instance.buffer.getSample (c, i)));

    const auto readout = p.engineState().readout();
    check (std::isfinite (readout.partLevelDb) && readout.partLevelDb >= -80.0f && readout.partLevelDb <= 6.0f);
    check (readout.partSeconds >= 0.0 && readout.partSeconds <= 10.0);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    check (xml != nullptr && xml->hasTagName ("STATE"));
    if (xml->hasAttribute ("partLevelDb"))
        check (std::isfinite (xml->getDoubleAttribute ("partLevelDb")) && xml->getDoubleAttribute ("partSeconds") > 0.0);
    const auto knob = p.parameterStore.getRawParameterValue ("vorl")->load();
    check (knob >= 0.0f && knob <= 100.0f);
    check (xml->getIntAttribute ("formatVersion") == VorlProcessor::stateFormatVersion);
    // The knob is saved as a number, whatever text it was restored from.
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == "vorl" && param->hasAttribute ("value"))
            check (vorl::numberIn (param->getStringAttribute ("value")).has_value());
    return 0;
}
