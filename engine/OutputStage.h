#pragma once

#include <cmath>

// The output stage at the 4x rate, per channel: the gain, soft supply rails, then a leaky flux
// integrator (24 pi T, leak exp (-4 pi T)) whose core saturates as tanh. The flux error is
// turned back into a signal error by the exact inverse of the integrator, so an unsaturated
// core passes the railed signal unchanged; the trim then removes the drive. The kernels run it
// over a sub-block from these scalar steps; its state lives in ChannelFilterState.
struct OutputStage
{
    // The square of the rail level, 2.83 in single precision.
    static constexpr double railSquared = 8.008899568176275;

    // Soft limit towards +-2.83.
    static double railed (double y) noexcept
    {
        const auto v = y * y / railSquared;
        return y / std::sqrt (std::sqrt (v * v + 1.0));
    }

    // tanh(z) - z, by its series where tanh would lose the small difference.
    static double saturationError (double z) noexcept
    {
        const auto z2 = z * z;
        if (z2 >= 0.01)
            return std::tanh (z) - z;
        const auto series = (((0.021869488536155203 - 0.008863235529902197 * z2) * z2 - 0.05396825396825397) * z2
                             + 0.13333333333333333) * z2
                            - 0.3333333333333333;
        return z2 * z * series;
    }
};
