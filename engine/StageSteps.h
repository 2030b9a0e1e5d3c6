#pragma once

#include "Decibels.h"

#include <cmath>

namespace vorl::engine
{
// The operations the stages' steps are written in, on plain numbers: the scalar chain and the
// literal loops run the steps with these. Each kernel form has a LaneMath with the same names on
// its vectors (kernels/FastKernels.h). choose (mask, yes, no) gives yes () where the mask is set,
// else no (): here by a branch, which keeps the serial chains short, in lanes by computing both
// and selecting; either way each side is the same operations. maxOf and minOf are the vector
// instructions' (b where either is NaN).
struct ScalarMath
{
    template <typename Yes, typename No>
    static auto choose (bool mask, Yes&& yes, No&& no) noexcept
    {
        if (mask)
            return yes();
        return no();
    }
    template <typename Value>
    static Value maxOf (Value a, Value b) noexcept
    {
        return a > b ? a : b;
    }
    template <typename Value>
    static Value minOf (Value a, Value b) noexcept
    {
        return a < b ? a : b;
    }
    static bool anyLane (bool mask) noexcept { return mask; }
    static double splat (double v) noexcept { return v; }
    // The value rounded as it stands (the kernels keep a fused multiply-add from taking it).
    template <typename Value>
    static Value unfused (Value v) noexcept
    {
        return v;
    }

    static double squareRoot (double v) noexcept { return std::sqrt (v); }
    static double exp (double v) noexcept { return std::exp (v); }
    static double expm1 (double v) noexcept { return std::expm1 (v); }
    static double log10 (double v) noexcept { return std::log10 (v); }
    static double tanh (double v) noexcept { return std::tanh (v); }
};

// The steps for numbers; the kernel forms include the same file into their own namespaces.
namespace steps
{
#include "StageSteps.inc"
} // namespace steps
} // namespace vorl::engine
