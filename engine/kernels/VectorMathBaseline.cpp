#include "VectorMathForms.h"

#include <emmintrin.h>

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
