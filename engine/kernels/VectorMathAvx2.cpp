/*
 * Compiles the vector maths with four lanes inside an AVX2 and FMA target region and offers the
 * functions as one table of pointers.
 */
#include "VectorMathForms.h"
#include "ExpTable.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include <immintrin.h>

#define VORL_TARGET "avx2,fma"
#include "TargetBegin.h"
#define VORL_FORM_NAMESPACE avx2Math
#define VORL_FORM_LANES 4
#include "VectorMath.h"
#include "VectorMathForm.inl"
#include "TargetEnd.h"

// Stands after TargetEnd.h, so the accessor itself is compiled outside the region.
const vorl::engine::VectorMathForm& vorl::engine::avx2VectorMath() noexcept
{
    static const VectorMathForm form { "avx2", avx2Math::lanesPerVector, avx2Math::expLanes, avx2Math::expm1Lanes,
                                       avx2Math::log10Lanes, avx2Math::tanhLanes };
    return form;
}
