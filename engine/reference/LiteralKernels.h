#pragma once

#include "CompressorEngine.h"

// The literal scalar form of the engine's hot stages, for the tests: engine.useKernels
// (literalKernels()) after construction gives the reference output to compare with.
const Kernels& literalKernels() noexcept;
