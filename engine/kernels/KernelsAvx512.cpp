// The hot stages for processors with AVX-512F, DQ and VL, eight lanes a vector, reached only
// through avx512Kernels() when the processor has them; its output stage from a four-lane form
// with the same instructions. Every header comes before the target region (Forms.h), so every
// inline function shared with other files stays baseline.
#include "SignalChain.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#define VORL_TARGET "avx512f,avx512dq,avx512vl,avx2,fma"
#include "TargetBegin.h"
#define VORL_FORM_NAMESPACE avx512KernelForm
#define VORL_FORM_NAME "avx512"
#define VORL_FORM_LANES 8
#include "FastKernels.h"

// Four lanes, for the output stage.
#define VORL_FORM_NAMESPACE avx512QuadForm
#define VORL_FORM_NAME "avx512"
#define VORL_FORM_LANES 4
#include "FastKernels.h"

namespace vorl::engine
{
static_assert (avx512KernelForm::width == 8 && avx512QuadForm::width == 4);

namespace
{
constexpr auto avx512KernelTable = avx512KernelForm::makeKernelTable (avx512QuadForm::outputStage);
} // namespace
} // namespace vorl::engine
#include "TargetEnd.h"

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
