#include "CompressorEngine.h"

// Applies the gain and places the result two 4x samples late into decimator B's phase inputs.
// The rails and the transformer are not modelled yet: the stage passes x * gain * trim.
void CompressorEngine::processOutputStage (const float* channel, const double* gains, int count,
                                           const SampleSnapshot* snapshotsIn, ChannelFilterState& state,
                                           float* evenOut, float* oddOut) noexcept
{
    evenOut[0] = state.carriedOutput[0];
    oddOut[0] = state.carriedOutput[1];

    for (auto j = 0; j < count; ++j)
    {
        const auto& snapshot = snapshotsIn[j / 4];
        const auto o = static_cast<float> (static_cast<double> (channel[j]) * gains[j] * snapshot.outputTrim);

        const auto p = j + 2;
        if (p < count)
        {
            if (p % 2 == 0)
                evenOut[p / 2] = o;
            else
                oddOut[(p - 1) / 2] = o;
        }
        else
        {
            state.carriedOutput[static_cast<std::size_t> (p - count)] = o;
        }
    }
}
