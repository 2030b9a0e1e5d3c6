/*
 * Compiles the included vector math sources inside a region with AVX2 and FMA turned on, and hands
 * out the resulting form; callers must first know that the processor has both.
 */
#include "VectorMathForms.h"

#include <immintrin.h>

#if defined (__clang__)
 #pragma clang attribute push (__attribute__ ((target ("avx2,fma"))), apply_to = function)
#else
 #pragma GCC push_options
 #pragma GCC target ("avx2,fma")
#endif

#define VORL_VECTOR_MATH_NAMESPACE avx2Math
#define VORL_VECTOR_MATH_AVX 1
#include "VectorMath.h"

#define VORL_FORM_NAMESPACE avx2Math
#include "VectorMathForm.inl"

#if defined (__clang__)
 #pragma clang attribute pop
#else
 #pragma GCC pop_options
#endif

const VectorMathForm& avx2VectorMath()
{
    static const VectorMathForm form { "avx2", avx2Math::lanesPerVector, avx2Math::expLanes, avx2Math::log10Lanes,
                                       avx2Math::tanhLanes };
    return form;
}
