#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vorl::demo
{
// A few seconds of plucked, guitar-like stereo playing (Karplus-Strong strings, strummed chords
// and single notes with dynamics), so the demo needs no audio files. Deterministic.
juce::AudioBuffer<float> makeGuitarClip (double sampleRate, double seconds);
} // namespace vorl::demo
