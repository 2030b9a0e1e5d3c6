#pragma once

// The engine's vector maths compiled as each kernel form compiles it, behind plain functions on
// arrays of one vector's lanes, so that the tests can call either form.

struct VectorMathForm
{
    const char* name;
    int lanes;
    void (*exp) (const double* in, double* out);
    void (*expm1) (const double* in, double* out);
    void (*log10) (const double* in, double* out);
    void (*tanh) (const double* in, double* out);
};

const VectorMathForm& baselineVectorMath();
const VectorMathForm& avx2VectorMath();     // call only where the processor has AVX2 and FMA
const VectorMathForm& avx512VectorMath();   // and this only where it has AVX-512F, DQ and VL too
