#include "VectorMathForms.h"
#include "Avx512Target.h"

#include <immintrin.h>

VORL_AVX512_BEGIN

#define VORL_VECTOR_MATH_NAMESPACE avx512Math
#define VORL_VECTOR_MATH_AVX 1
#define VORL_VECTOR_MATH_AVX512 1
#include "VectorMath.h"

#define VORL_FORM_NAMESPACE avx512Math
#include "VectorMathForm.inl"

VORL_AVX512_END

const vorl::engine::VectorMathForm& vorl::engine::avx512VectorMath() noexcept
{
    static const VectorMathForm form { "avx512", avx512Math::lanesPerVector, avx512Math::expLanes,
                                       avx512Math::expm1Lanes, avx512Math::log10Lanes, avx512Math::tanhLanes };
    return form;
}
