#include "CompressorEngine.h"

// Gain, soft rails, then a leaky flux integrator whose core saturates as tanh; the flux
// error is turned back into a signal error by the exact inverse of the integrator, so an
// unsaturated core passes the railed signal unchanged. The trim removes the drive again.
void CompressorEngine::processOutputStage (const float* channel, const double* gains, int count,
                                           const SampleSnapshot* snapshotsIn, ChannelFilterState& state,
                                           float* evenOut, float* oddOut) noexcept
{
    auto* rails = railWork.data();
    auto* flux = fluxWork.data();

    for (auto j = 0; j < count; ++j)
        rails[j] = railed (static_cast<double> (channel[j]) * gains[j]);

    auto fluxState = state.fluxState;
    for (auto j = 0; j < count; ++j)
    {
        fluxState = rails[j] * fluxGain + fluxLeak * fluxState;
        flux[j] = fluxState;
    }
    state.fluxState = fluxState;

    kernels->saturationErrors (flux, count);

    evenOut[0] = state.carriedOutput[0];
    oddOut[0] = state.carriedOutput[1];

    auto previous = state.previousSaturation;
    for (auto j = 0; j < count; ++j)
    {
        const auto error = flux[j];
        const auto o = static_cast<float> (((error - fluxLeak * previous) * fluxInverse + rails[j])
                                           * snapshotsIn[j / 4].outputTrim);
        previous = error;

        // Two 4x samples late: the last two of the sub-block are carried into the next one.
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
    state.previousSaturation = previous;
}
