#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace vorl
{
    // One-pole glide of a towards b with time constant tau seconds; snaps onto b within 0.001.
    inline float approach (float a, float b, float dt, float tau) noexcept
    {
        const auto next = a + (1.0f - std::exp (-dt / tau)) * (b - a);
        return std::abs (b - next) < 0.001f ? b : next;
    }

    // Union that ignores an empty operand.
    inline juce::Rectangle<float> unite (juce::Rectangle<float> a, juce::Rectangle<float> b)
    {
        if (a.isEmpty())
            return b;

        if (b.isEmpty())
            return a;

        return a.getUnion (b);
    }

    // The nearest multiple of step: the paint draws angles and scales on such a grid, so that a
    // picture resampled at one of them can be drawn again.
    inline float paintStep (float value, float step) noexcept
    {
        return std::round (value / step) * step;
    }

    constexpr float radiansPerDegree = juce::MathConstants<float>::pi / 180.0f;
}
