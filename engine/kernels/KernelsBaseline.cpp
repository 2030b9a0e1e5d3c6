// The hot stages for any x86-64 processor (two lanes of SSE2, the file's own instructions), and on
// other processors their only form (two lanes of plain GCC vectors).
#include "SignalChain.h"

#if defined (__x86_64__)
 #include <emmintrin.h>
#endif

#define VORL_FORM_NAMESPACE baselineKernelForm
#define VORL_FORM_NAME "baseline"
#define VORL_FORM_LANES 2
#include "FastKernels.h"

namespace vorl::engine
{
const Kernels& baselineKernels() noexcept
{
    return baselineKernelForm::kernelTable;
}

bool hasAvx2() noexcept
{
#if defined (__x86_64__) && defined (__GNUC__)
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}
} // namespace vorl::engine
