// The hot stages for processors with AVX2 and FMA, reached only through avx2Kernels() when the
// processor has them. Only the code after the target pragma may use those instructions: the
// headers before it, and so every inline function shared with other files, stay baseline.
#include "CompressorEngine.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined (__clang__)
 #pragma clang attribute push (__attribute__ ((target ("avx2,fma"))), apply_to = function)
#else
 #pragma GCC push_options
 #pragma GCC target ("avx2,fma")
#endif

#define VORL_KERNEL_NAMESPACE avx2KernelForm
#define VORL_KERNEL_NAME "avx2"
#define VORL_KERNEL_AVX2 1
#include "FastKernels.h"

static_assert (avx2KernelForm::width == 4);
#if defined (__clang__)
 #pragma clang attribute pop
#else
 #pragma GCC pop_options
#endif

const CompressorEngine::Kernels& CompressorEngine::avx2Kernels() noexcept
{
    return hasAvx2() ? avx2KernelForm::kernels() : baselineKernels();
}
