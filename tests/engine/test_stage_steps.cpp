// Each stage's step gives the same bits on numbers as in lanes: the baseline kernels' LaneMath
// (no fused multiply-adds there) against ScalarMath, as stepForms() offers
// them, for every step that makes a choice or takes a minimum or maximum, over values that
// include both zeros, subnormals, infinities and NaN.
// The transcendental functions are left out: the kernels' own differ from the platform's by
// design, and the literal-form tests bound that.

#include "StepForms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace vorl::engine;

namespace
{
template <typename Value>
std::vector<Value> edgeValues()
{
    constexpr auto inf = std::numeric_limits<Value>::infinity();
    return { Value (0), -Value (0), std::numeric_limits<Value>::denorm_min(), Value (1e-30), Value (0.001),
             Value (0.3), Value (1), Value (-0.7), Value (-2.5), Value (40), std::numeric_limits<Value>::max(),
             inf, -inf, std::numeric_limits<Value>::quiet_NaN() };
}

template <typename Value>
bool sameBits (Value a, Value b)
{
    if (std::isnan (a) && std::isnan (b))
        return true;   // which NaN an operation passes on depends on its operands' order
    return std::memcmp (&a, &b, sizeof a) == 0;
}

// Each step on numbers, and on one vector's lanes holding (a, b, c) in rotation.
template <typename Value>
void expectSameOnNumbersAndLanes (const StepForms<Value>& forms)
{
    const auto count = forms.lanes;
    const auto values = edgeValues<Value>();
    std::vector<Value> x (count), y (count), z (count), lanes (count);
    for (const auto& form : forms)
    {
        auto failures = 0;
        for (const auto a : values)
            for (const auto b : values)
                for (const auto c : values)
                {
                    const Value in[3] { a, b, c };
                    for (auto i = 0; i < count; ++i)
                    {
                        x[i] = in[i % 3];
                        y[i] = in[(i + 1) % 3];
                        z[i] = in[(i + 2) % 3];
                    }
                    form.lanes (x.data(), y.data(), z.data(), lanes.data());
                    for (auto i = 0; i < count; ++i)
                    {
                        const Value number = form.numbers (x[i], y[i], z[i]);
                        if (! sameBits (number, lanes[i]) && ++failures <= 3)
                            ADD_FAILURE() << form.name << " (" << x[i] << ", " << y[i] << ", " << z[i] << "): "
                                          << number << " on numbers, " << lanes[i] << " in lanes";
                    }
                }
    }
}
} // namespace

TEST (StageSteps, SameBitsOnNumbersAndInLanes)
{
    expectSameOnNumbersAndLanes (stepForms());
    expectSameOnNumbersAndLanes (floatStepForms());
}
