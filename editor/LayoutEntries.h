#pragma once

#include "ArtSet.h"

namespace vorl
{
    // A layout entry of the art documents in design px; empty (or 0) when the art lacks it.
    inline juce::Rectangle<float> layoutRect (const rk::ArtSet& art, const juce::String& name)
    {
        return art.layout (name, {});
    }

    inline juce::Point<float> layoutPoint (const rk::ArtSet& art, const juce::String& name)
    {
        return layoutRect (art, name).getPosition();
    }

    // A number, or the first element of an array.
    inline float layoutNumber (const rk::ArtSet& art, const juce::String& name)
    {
        const auto value = art.lookupPath ("layout." + name);

        if (const auto* array = value.getArray())
            return array->isEmpty() ? 0.0f : float (static_cast<double> (array->getReference (0)));

        return value.isDouble() || value.isInt() || value.isInt64() ? float (static_cast<double> (value)) : 0.0f;
    }
}
