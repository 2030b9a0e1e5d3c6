#include "SignalChain.h"

#include <cassert>

#include <algorithm>
#include <cmath>

namespace vorl::engine
{
namespace
{
// Keeps the newest `history` entries of an array whose new part held `added` entries.
template <std::size_t size>
void moveHistory (std::array<float, size>& array, int history, int added) noexcept
{
    std::copy_n (array.data() + added, history, array.data());
}

float sanitised (float x) noexcept
{
    return std::abs (x) <= SignalChain::inputLimit ? x : 0.0f;   // false for NaN too
}
} // namespace

void SignalChain::processSubBlock (float* const* channels, int numChannels, int offset, int n) noexcept
{
    assert (channels != nullptr && numChannels >= 1 && numChannels <= maxChannels);
    assert (n >= 1 && n <= maxSubBlock && offset >= 0);
    const auto oversampledCount = 4 * n;
    constexpr auto oddHistoryB = (stageBCentre + 1) / 2;
    constexpr auto oddHistoryA = (stageACentre + 1) / 2;

    // The input, sanitised, into the first interpolator; its mean feeds the level hold.
    std::array<double, maxSubBlock> levelHoldInput;
    for (auto k = 0; k < n; ++k)
    {
        auto sum = 0.0;
        for (auto c = 0; c < numChannels; ++c)
        {
            const auto x = sanitised (channels[c][offset + k]);
            channelState.data()[c].interpolatorA.data()[stageACentre + k] = x;
            sum += static_cast<double> (x);
        }
        levelHoldInput.data()[k] = sum / numChannels;
    }

    // Up to the 4x rate.
    for (auto c = 0; c < numChannels; ++c)
    {
        auto& state = channelState.data()[c];
        kernels->interpolate2x (stageACoefficients.data(), stageATaps, state.interpolatorA.data() + stageACentre, n,
                       firAccumulator.data(), state.interpolatorB.data() + stageBCentre);
        kernels->interpolate2x (stageBCoefficients.data(), stageBTaps, state.interpolatorB.data() + stageBCentre, 2 * n,
                       firAccumulator.data(), oversampledChannel.data()[c].data());
        moveHistory (state.interpolatorA, stageACentre, n);
        moveHistory (state.interpolatorB, stageBCentre, 2 * n);
    }

    // Detector signal: the channels' mean.
    {
        const auto* left = oversampledChannel[0].data();
        const auto* right = oversampledChannel[1].data();
        auto* mono = gainChain.signal.data();
        if (numChannels == 2)
            kernels->channelMean (left, right, oversampledCount, mono);
        else
            for (auto j = 0; j < oversampledCount; ++j)
                mono[j] = static_cast<double> (left[j]);
    }

    // Base rate: learning, knob, snapshot, level hold. The detector and the gain computer are
    // long chains with little work in them: the level hold's models step them along as each
    // snapshot is filled, so that they run beside its work instead of after it.
    gainChain.cursor = {};
    for (auto k = 0; k < n; ++k)
    {
        const auto index = offset + k;
        auto& snapshot = gainChain.snapshots.data()[k];

        // A new part restarts the level hold's integration when this sample is measured.
        const auto newPart = learnSample (channels, numChannels, index);

        snapshot.thresholdRise = 0.0;
        if (knobGlide.step())
            mapKnob (&snapshot);

        snapshot.thresholdDb = live.thresholdDb;
        snapshot.slope = live.slope;
        snapshot.detectorTimeScale = live.detectorTimeScale;
        snapshot.attackCoefficient = live.attackCoefficient;
        snapshot.releaseTime = live.releaseTime;
        snapshot.releaseGrowth = live.releaseGrowth;
        snapshot.makeupDb = live.makeupDb;
        snapshot.driveDb = live.driveDb;
        snapshot.outputTrim = live.outputTrim;

        gainChain.cursor.available = 4 * (k + 1);

        // Its history entry and the gain read after it come when the queue is measured.
        levelHold.begin (levelHoldInput.data()[k], knobGlide.value(), knobGlide.target(), newPart,
                         &snapshot.levelHoldGain, gainChain);
    }
    levelHold.flush (gainChain);
    gainChain.finish (kernels->levelsDb, kernels->releaseCoefficients);

    kernels->linearGains (gainChain.gains.data(), oversampledCount);

    // Output stage and back down to the base rate, per channel.
    for (auto c = 0; c < numChannels; ++c)
    {
        auto& state = channelState.data()[c];
        auto* scratch = decimatorScratch.data();

        kernels->outputStage (oversampledChannel.data()[c].data(), gainChain.gains.data(), oversampledCount,
                              gainChain.snapshots.data(), gainChain.rates, state, railWork.data(), fluxWork.data(),
                              state.decimatorBEven.data() + stageBCentre,
                              state.decimatorBOdd.data() + oddHistoryB);

        kernels->decimate2x (stageBCoefficients.data(), stageBTaps, state.decimatorBEven.data() + stageBCentre,
                    state.decimatorBOdd.data() + oddHistoryB, 2 * n, firAccumulator.data(), scratch);

        auto* evenA = state.decimatorAEven.data() + stageACentre;
        auto* oddA = state.decimatorAOdd.data() + oddHistoryA;
        for (auto k = 0; k < n; ++k)
        {
            evenA[k] = scratch[2 * k];
            oddA[k] = scratch[2 * k + 1];
        }

        kernels->decimate2x (stageACoefficients.data(), stageATaps, evenA, oddA, n, firAccumulator.data(), scratch);

        moveHistory (state.decimatorBEven, stageBCentre, 2 * n);
        moveHistory (state.decimatorBOdd, oddHistoryB, 2 * n);
        moveHistory (state.decimatorAEven, stageACentre, n);
        moveHistory (state.decimatorAOdd, oddHistoryA, n);

        auto* out = channels[c] + offset;
        for (auto k = 0; k < n; ++k)
            out[k] = static_cast<float> (static_cast<double> (scratch[k]) * gainChain.snapshots.data()[k].levelHoldGain);
    }
}
} // namespace vorl::engine
