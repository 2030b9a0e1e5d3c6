// On processors other than x86-64 the AVX forms of the vector maths are the baseline form.
#include "CompressorEngine.h"

const CompressorEngine::VectorMathForm& CompressorEngine::avx2VectorMath() noexcept { return baselineVectorMath(); }

const CompressorEngine::VectorMathForm& CompressorEngine::avx512VectorMath() noexcept { return baselineVectorMath(); }
