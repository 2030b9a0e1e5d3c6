// The hot stages for any x86-64 processor, and on other processors their only form.
#include "CompressorEngine.h"

#if defined (__x86_64__)
 #include <emmintrin.h>
#endif

#define VORL_KERNEL_NAMESPACE baselineKernelForm
#define VORL_KERNEL_NAME "baseline"
#define VORL_KERNEL_AVX2 0
#define VORL_KERNEL_AVX512 0
#include "FastKernels.h"

const CompressorEngine::Kernels& CompressorEngine::baselineKernels() noexcept
{
    return baselineKernelForm::kernelTable;
}

bool CompressorEngine::hasAvx2() noexcept
{
#if defined (__x86_64__) && defined (__GNUC__)
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}
