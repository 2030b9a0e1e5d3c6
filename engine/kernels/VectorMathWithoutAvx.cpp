// On processors other than x86-64 the AVX forms of the vector maths are the baseline form.
#include "VectorMathForms.h"

namespace vorl::engine
{
const VectorMathForm& avx2VectorMath() noexcept { return baselineVectorMath(); }

const VectorMathForm& avx512VectorMath() noexcept { return baselineVectorMath(); }
} // namespace vorl::engine
