#pragma once

#include "SignalChain.h"
#include "kernels/Kernels.h"

namespace vorl::engine
{
// The engine as the product uses it: the whole signal path of one plug-in instance, 4x
// oversampled, at a fixed latency. Fixed size, no heap memory, at most two channels, any block
// length. prepare() runs off the audio path; everything else runs on the audio thread. The
// processor, the editor and the tools include no other engine header; the tests and the bench
// drive the stages and the chain (SignalChain.h) directly.
class CompressorEngine
{
public:
    static constexpr int maxChannels = SignalChain::maxChannels;
    // The processed and the bypassed output both come this many samples after their input.
    static constexpr int latencySamples = SignalChain::latencySamples;
    // Input beyond +-inputLimit, and non-finite input, counts as silence.
    static constexpr float inputLimit = SignalChain::inputLimit;

    // The kernels are the widest form the processor runs, unless a test pins another.
    explicit CompressorEngine (const Kernels& kernels = productKernels()) noexcept : chain (kernels) {}

    // Coefficients for the rate, then reset(). Bad rates mean 44.1 kHz.
    void prepare (double rate) noexcept { chain.prepare (rate); }
    // Clears running state and stops the knob's glide at its target; keeps the learned part
    // level, the level hold's measurement and every coefficient.
    void reset() noexcept { chain.reset(); }
    // The knob's new target, clamped to 0 .. 100; the knob glides there over about 20 ms.
    // Before a prepare or reset it sets where the knob rests. A NaN is no target: ignored.
    void setKnob (float target) noexcept { chain.setKnob (target); }
    // A part level from a saved state. Non-finite levels and durations of 0 or less are refused.
    void restorePartLevel (float levelDb, double seconds) noexcept { chain.restorePartLevel (levelDb, seconds); }
    // One host block in place: channels[0 .. numChannels) hold n samples each, numChannels
    // 0 .. maxChannels. The input is also kept for the bypass, so a switch to it is seamless.
    void process (float* const* channels, int numChannels, int n) noexcept { chain.process (channels, numChannels, n); }
    // A bypassed block in place: the input delayed by latencySamples, as the processed path.
    void bypass (float* const* channels, int numChannels, int n) noexcept { chain.bypass (channels, numChannels, n); }

    // What the processor publishes after a block: the largest gain reduction since the block
    // began (positive dB), and the learned part level with how long it has been learned.
    using Readout = SignalChain::Readout;
    Readout readout() const noexcept { return chain.readout(); }
    // The knob value in force, glided towards the target.
    float knob() const noexcept { return chain.knob(); }

private:
    SignalChain chain;
};
} // namespace vorl::engine
