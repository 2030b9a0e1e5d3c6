// The hot stages for processors with AVX2 and FMA, four lanes, reached only through
// avx2Kernels() when the processor has them. Every header comes before the target region
// (Forms.h), so every inline function shared with other files stays baseline.
#include "SignalChain.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#define VORL_TARGET "avx2,fma"
#include "TargetBegin.h"
#define VORL_FORM_NAMESPACE avx2KernelForm
#define VORL_FORM_NAME "avx2"
#define VORL_FORM_LANES 4
#include "FastKernels.h"
static_assert (vorl::engine::avx2KernelForm::width == 4);
#include "TargetEnd.h"

const vorl::engine::Kernels& vorl::engine::avx2Kernels() noexcept
{
    return hasAvx2() ? avx2KernelForm::kernelTable : baselineKernels();
}
