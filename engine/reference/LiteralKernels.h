#pragma once

#include "kernels/Kernels.h"

namespace vorl::engine
{
// The literal scalar form of the engine's hot stages, for the tests and the bench (library
// vorl::engine_reference): a chain built with, or switched to, literalKernels() gives the
// reference output to compare with.
const Kernels& literalKernels() noexcept;
} // namespace vorl::engine
