#pragma once

#include "StageSteps.h"

namespace vorl::engine
{
// The output stage at the 4x rate, per channel: the gain, soft supply rails, then a leaky flux
// integrator (24 pi T, leak exp (-4 pi T)) whose core saturates as tanh. The flux error is
// turned back into a signal error by the exact inverse of the integrator, so an unsaturated
// core passes the railed signal unchanged; the trim then removes the drive. The kernels run it
// over a sub-block from its steps (steps::railed, fluxAfter, saturationError, restored in
// StageSteps.inc); its state lives in ChannelFilterState.
struct OutputStage
{
    // Soft limit towards +-2.83.
    static double railed (double y) noexcept { return steps::railed<ScalarMath> (y); }

    // tanh(z) - z, by its series where tanh would lose the small difference.
    static double saturationError (double z) noexcept { return steps::saturationError<ScalarMath> (z); }
};
} // namespace vorl::engine
