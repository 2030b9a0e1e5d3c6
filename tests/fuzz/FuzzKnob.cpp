// Arbitrary floats through the knob between blocks of arbitrary length, as hosts send them: each
// step of five bytes is a float (its bits as they come, NaN and infinities included) and a byte
// that picks the way it is set and the next block's length. Now and then the instance is
// prepared again or saves and restores itself. The output must stay finite, the knob a number in
// range, and a save must hold that number.

#include "StateText.h"
#include "VorlProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
struct Instance
{
    juce::ScopedJuceInitialiser_GUI framework;
    juce::AudioBuffer<float> buffer { 2, 600 };
    juce::MidiBuffer midi;
};

void check (bool condition)
{
    if (! condition)
        std::abort();
}

void checkSavedKnob (VorlProcessor& p, juce::MemoryBlock& saved)
{
    saved.reset();
    p.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    check (xml != nullptr);
    const auto* param = xml->getChildByAttribute ("id", "vorl");
    check (param != nullptr);
    const auto knob = vorl::numberIn (param->getStringAttribute ("value"));
    check (knob.has_value() && *knob >= 0.0 && *knob <= 100.0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static auto& instance = *new Instance();
    VorlProcessor p;
    p.prepareToPlay (48000.0, 600);
    auto& knob = p.knobParameter();
    juce::MemoryBlock saved;
    auto phase = 0;

    for (std::size_t at = 0; at + 5 <= size; at += 5)
    {
        float value = 0.0f;
        std::memcpy (&value, data + at, sizeof (value));
        const auto how = data[at + 4];
        switch (how % 4)
        {
            case 0: knob.setValueNotifyingHost (value); break;
            case 1: knob.setValueNotifyingHost (knob.convertTo0to1 (value)); break;
            case 2:
                // As the framework's wrappers set it: the value, then the listeners.
                static_cast<juce::AudioProcessorParameter&> (knob).setValue (value);
                knob.sendValueChangedMessageToListeners (value);
                break;
            default: knob = value; break;
        }
        if ((how & 0xf0) == 0xf0)
            p.prepareToPlay ((how & 4) != 0 ? 96000.0 : 44100.0, 600);
        if ((how & 0xf0) == 0xe0)
        {
            checkSavedKnob (p, saved);
            p.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        }

        const auto length = (how >> 3) * 37 % 601;
        auto& buffer = instance.buffer;
        buffer.setSize (2, length, false, false, true);
        for (auto c = 0; c < 2; ++c)
            for (auto i = 0; i < length; ++i)
                buffer.setSample (c, i, 0.6f * std::sin (0.013f * static_cast<float> (phase + i)));
        phase += length;
        p.processBlock (buffer, instance.midi);
        for (auto c = 0; c < 2; ++c)
            for (auto i = 0; i < length; ++i)
                check (std::isfinite (buffer.getSample (c, i)));

        const auto raw = p.parameterStore.getRawParameterValue ("vorl")->load();
        check (raw >= 0.0f && raw <= 100.0f && std::isfinite (static_cast<juce::AudioProcessorParameter&> (knob).getValue()));
        check (p.engineState().knob() >= 0.0f && p.engineState().knob() <= 100.0f);
    }
    checkSavedKnob (p, saved);
    return 0;
}
