/*
 * Compiles the vector maths with two lanes, using SSE2 on x86-64 and plain vector code elsewhere,
 * and offers it as one table of pointers.
 */
#include "VectorMathForms.h"

#if defined (__x86_64__)
 #include <emmintrin.h>
#endif

#define VORL_FORM_NAMESPACE baselineMath
#define VORL_FORM_LANES 2
#include "VectorMath.h"
#include "VectorMathForm.inl"

const vorl::engine::VectorMathForm& vorl::engine::baselineVectorMath() noexcept
{
    static const VectorMathForm form { "baseline", baselineMath::lanesPerVector, baselineMath::expLanes,
                                       baselineMath::expm1Lanes, baselineMath::log10Lanes, baselineMath::tanhLanes };
    return form;
}
