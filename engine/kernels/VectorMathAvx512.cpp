/*
 * Compiles the vector maths with eight lanes inside an AVX-512 target region and offers the
 * functions as one table of pointers.
 */
#include "VectorMathForms.h"
#include "ExpTable.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include <immintrin.h>

#define VORL_TARGET "avx512f,avx512dq,avx512vl,avx2,fma"
#include "TargetBegin.h"
#define VORL_FORM_NAMESPACE avx512Math
// Eight lanes also select exp's 16-entry register table and its longer series.
#define VORL_FORM_LANES 8
#include "VectorMath.h"
#include "VectorMathForm.inl"
#include "TargetEnd.h"

const vorl::engine::VectorMathForm& vorl::engine::avx512VectorMath() noexcept
{
    static const VectorMathForm form { "avx512", avx512Math::lanesPerVector, avx512Math::expLanes,
                                       avx512Math::expm1Lanes, avx512Math::log10Lanes, avx512Math::tanhLanes };
    return form;
}
