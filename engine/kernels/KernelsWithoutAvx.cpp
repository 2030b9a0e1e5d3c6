// On processors other than x86-64 there are no AVX forms: each names the baseline form, which
// is the engine's generic vector form there.
#include "Kernels.h"

namespace vorl::engine
{
const Kernels& avx2Kernels() noexcept { return baselineKernels(); }

const Kernels& avx512Kernels() noexcept { return baselineKernels(); }

bool hasAvx512() noexcept { return false; }
} // namespace vorl::engine
