// The hot stages for processors with AVX-512F, DQ and VL, eight lanes a vector, reached only
// through avx512Kernels() when the processor has them. Only the code inside
// VORL_AVX512_BEGIN/END may use those instructions: the headers before it, and so every inline
// function shared with other files, stay baseline.
#include "SignalChain.h"
#include "Avx512Target.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

VORL_AVX512_BEGIN

#define VORL_KERNEL_NAMESPACE avx512KernelForm
#define VORL_KERNEL_NAME "avx512"
#define VORL_KERNEL_AVX2 1
#define VORL_KERNEL_AVX512 1
#include "FastKernels.h"
#undef VORL_KERNEL_AVX512
#undef VORL_KERNEL_AVX2
#undef VORL_KERNEL_NAME
#undef VORL_KERNEL_NAMESPACE

// Four lanes, for the output stage.
#define VORL_KERNEL_NAMESPACE avx512QuadForm
#define VORL_KERNEL_NAME "avx512"
#define VORL_KERNEL_AVX2 1
#define VORL_KERNEL_AVX512 0
#include "FastKernels.h"

namespace vorl::engine
{
static_assert (avx512KernelForm::width == 8 && avx512QuadForm::width == 4);

namespace
{
constexpr auto avx512KernelTable = avx512KernelForm::makeKernelTable (avx512QuadForm::outputStage);
} // namespace
} // namespace vorl::engine
VORL_AVX512_END

namespace vorl::engine
{
const Kernels& avx512Kernels() noexcept
{
    return hasAvx512() ? avx512KernelTable : avx2Kernels();
}

bool hasAvx512() noexcept
{
#if defined (__x86_64__) && defined (__GNUC__)
    __builtin_cpu_init();
    return hasAvx2() && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq")
           && __builtin_cpu_supports ("avx512vl");
#else
    return false;
#endif
}
} // namespace vorl::engine
