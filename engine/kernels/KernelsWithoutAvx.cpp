// On processors other than x86-64 there are no AVX forms: each names the baseline form, which
// is the engine's generic vector form there.
#include "CompressorEngine.h"

const CompressorEngine::Kernels& CompressorEngine::avx2Kernels() noexcept { return baselineKernels(); }

const CompressorEngine::Kernels& CompressorEngine::avx512Kernels() noexcept { return baselineKernels(); }

bool CompressorEngine::hasAvx512() noexcept { return false; }
