#include "CompressorEngine.h"

#include <cmath>

namespace
{
// (2.83f)^2: the rails sit at +-2.83.
constexpr double railSquared = 8.008899568176275;

// tanh(z) - z, by its series where tanh would lose the small difference.
double saturationError (double z) noexcept
{
    const auto z2 = z * z;
    if (z2 >= 0.01)
        return std::tanh (z) - z;
    const auto series = (((0.021869488536155203 - 0.008863235529902197 * z2) * z2 - 0.05396825396825397) * z2
                         + 0.13333333333333333) * z2
                        - 0.3333333333333333;
    return z2 * z * series;
}
} // namespace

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
    {
        const auto y = static_cast<double> (channel[j]) * gains[j];
        const auto v = y * y / railSquared;
        rails[j] = y / std::sqrt (std::sqrt (v * v + 1.0));
    }

    auto fluxState = state.fluxState;
    for (auto j = 0; j < count; ++j)
    {
        fluxState = rails[j] * fluxGain + fluxLeak * fluxState;
        flux[j] = fluxState;
    }
    state.fluxState = fluxState;

    for (auto j = 0; j < count; ++j)
        flux[j] = saturationError (flux[j]);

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
