// The hot stages for processors with AVX2 and FMA, reached only through avx2Kernels() when the
// processor has them. Only the code inside VORL_AVX2_BEGIN/END may use those instructions: the
// headers before it, and so every inline function shared with other files, stay baseline.
#include "SignalChain.h"
#include "Avx2Target.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

VORL_AVX2_BEGIN

#define VORL_KERNEL_NAMESPACE avx2KernelForm
#define VORL_KERNEL_NAME "avx2"
#define VORL_KERNEL_AVX2 1
#define VORL_KERNEL_AVX512 0
#include "FastKernels.h"

static_assert (vorl::engine::avx2KernelForm::width == 4);
VORL_AVX2_END

const vorl::engine::Kernels& vorl::engine::avx2Kernels() noexcept
{
    return hasAvx2() ? avx2KernelForm::kernelTable : baselineKernels();
}
