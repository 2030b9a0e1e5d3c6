#pragma once

#include "Render.h"

#include <juce_graphics/juce_graphics.h>

namespace vorl::render
{
// Waveform envelopes, gain reduction, short-term loudness and the knob over time, one panel each.
juce::Image drawPlot (const Job& job, int width, int height);
} // namespace vorl::render
