#include "VectorMathForms.h"

#include <emmintrin.h>

#define VORL_VECTOR_MATH_NAMESPACE baselineMath
#define VORL_VECTOR_MATH_AVX 0
#define VORL_VECTOR_MATH_AVX512 0
#include "VectorMath.h"

#define VORL_FORM_NAMESPACE baselineMath
#include "VectorMathForm.inl"

const vorl::engine::VectorMathForm& vorl::engine::baselineVectorMath() noexcept
{
    static const VectorMathForm form { "baseline", baselineMath::lanesPerVector, baselineMath::expLanes,
                                       baselineMath::expm1Lanes, baselineMath::log10Lanes, baselineMath::tanhLanes };
    return form;
}
