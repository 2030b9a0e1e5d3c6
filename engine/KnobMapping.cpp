#include "CompressorEngine.h"

// Not built yet: the knob leaves the settings at their unity defaults.
float CompressorEngine::thresholdFor (float) noexcept { return 0.0f; }
float CompressorEngine::slopeFor (float) noexcept { return 0.0f; }
float CompressorEngine::levelCorrection (float, float) noexcept { return 0.0f; }
void CompressorEngine::mapKnob (SampleSnapshot*) noexcept {}
void CompressorEngine::mapSimPoint (SimPoint&, float) noexcept {}
