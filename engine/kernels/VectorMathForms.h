#pragma once

// For the tests: the engine's vector maths as each kernel form compiles it, on arrays of one
// vector's lanes (library vorl::engine_vector_math).
namespace vorl::engine
{
struct VectorMathForm
{
    const char* name;
    int lanes;
    void (*exp) (const double* in, double* out);
    void (*expm1) (const double* in, double* out);
    void (*log10) (const double* in, double* out);
    void (*tanh) (const double* in, double* out);
};
const VectorMathForm& baselineVectorMath() noexcept;
const VectorMathForm& avx2VectorMath() noexcept;     // only where hasAvx2()
const VectorMathForm& avx512VectorMath() noexcept;   // only where hasAvx512()
} // namespace vorl::engine
