#include "VectorMathForms.h"
#include "Avx2Target.h"

#include <immintrin.h>

VORL_AVX2_BEGIN

#define VORL_VECTOR_MATH_NAMESPACE avx2Math
#define VORL_VECTOR_MATH_AVX 1
#define VORL_VECTOR_MATH_AVX512 0
#include "VectorMath.h"

#define VORL_FORM_NAMESPACE avx2Math
#include "VectorMathForm.inl"

VORL_AVX2_END

const vorl::engine::VectorMathForm& vorl::engine::avx2VectorMath() noexcept
{
    static const VectorMathForm form { "avx2", avx2Math::lanesPerVector, avx2Math::expLanes, avx2Math::expm1Lanes,
                                       avx2Math::log10Lanes, avx2Math::tanhLanes };
    return form;
}
