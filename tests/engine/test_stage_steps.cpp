// Each stage's step gives the same bits on numbers as in lanes: the baseline kernels' LaneMath
// (no fused multiply-adds there) against ScalarMath, for every step that makes a choice or takes
// a minimum or maximum, over values that include both zeros, subnormals, infinities and NaN.
// The transcendental functions are left out: the kernels' own differ from the platform's by
// design, and the literal-form tests bound that.

#include "CompressorEngine.h"

#include <emmintrin.h>

#define VORL_KERNEL_NAMESPACE stepTestLanes
#define VORL_KERNEL_NAME "steps"
#define VORL_KERNEL_AVX2 0
#define VORL_KERNEL_AVX512 0
#include "FastKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using stepTestLanes::Doubles;
using stepTestLanes::Floats;
using stepTestLanes::LaneMath;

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

// step (math, a, b, c) on numbers, and on lanes holding (a, b, c) in rotation.
template <typename Value, typename LaneValues, typename Step>
void expectSameOnNumbersAndLanes (const char* name, Step step)
{
    constexpr auto count = static_cast<int> (sizeof (LaneValues) / sizeof (Value));
    const auto values = edgeValues<Value>();
    auto failures = 0;
    for (const auto a : values)
        for (const auto b : values)
            for (const auto c : values)
            {
                const Value in[3] { a, b, c };
                LaneValues x {}, y {}, z {};
                for (auto i = 0; i < count; ++i)
                {
                    x[i] = in[i % 3];
                    y[i] = in[(i + 1) % 3];
                    z[i] = in[(i + 2) % 3];
                }
                const LaneValues lanes = step (LaneMath {}, x, y, z);
                for (auto i = 0; i < count; ++i)
                {
                    const Value number = step (ScalarMath {}, in[i % 3], in[(i + 1) % 3], in[(i + 2) % 3]);
                    if (! sameBits (number, static_cast<Value> (lanes[i])) && ++failures <= 3)
                        ADD_FAILURE() << name << " (" << in[i % 3] << ", " << in[(i + 1) % 3] << ", "
                                      << in[(i + 2) % 3] << "): " << number << " on numbers, " << lanes[i]
                                      << " in lanes";
                }
            }
}
} // namespace

TEST (StageSteps, SameBitsOnNumbersAndInLanes)
{
    constexpr auto period = 1.0 / 192000.0;
    const double k[10] { 1.5, -2.8, 1.3, -1.7, 0.72, 1.0, -2.0, 1.0, -1.99, 0.99 };

    // The detector's input is one sample for every lane.
    for (const auto x : { 0.0, 0.3, std::numeric_limits<double>::quiet_NaN() })
    {
        expectSameOnNumbersAndLanes<double, Doubles> ("detector mean square", [x] (auto math, auto a, auto b, auto c) {
            steps::detectorStep<decltype (math)> (a, b, [x] { return x * x * period; }, period, c, 0.01, 0.99);
            return a;
        });
        expectSameOnNumbersAndLanes<double, Doubles> ("detector slow average", [x] (auto math, auto a, auto b, auto c) {
            steps::detectorStep<decltype (math)> (a, b, [x] { return x * x * period; }, period, c, 0.01, 0.99);
            return b;
        });
    }
    expectSameOnNumbersAndLanes<double, Doubles> ("floored mean square", [] (auto math, auto a, auto, auto) {
        return steps::flooredMeanSquare<decltype (math)> (a);
    });
    expectSameOnNumbersAndLanes<double, Doubles> ("overshoot", [] (auto math, auto a, auto b, auto) {
        return steps::overshootOf<decltype (math)> (a, b);
    });
    expectSameOnNumbersAndLanes<double, Doubles> ("activity", [] (auto math, auto a, auto b, auto) {
        return steps::activityAfter<decltype (math)> (a, b, 0.003, 0.0001);
    });
    expectSameOnNumbersAndLanes<double, Doubles> ("chain's reduction", [] (auto math, auto a, auto b, auto c) {
        return steps::smoothedReduction<decltype (math)> (a, b, 0.2, c);
    });
    expectSameOnNumbersAndLanes<double, Doubles> ("models' reduction", [] (auto math, auto a, auto b, auto c) {
        return steps::smoothedReduction<decltype (math)> (a, b, c, 0.001, c);
    });
    expectSameOnNumbersAndLanes<double, Doubles> ("peak reduction", [] (auto math, auto a, auto b, auto) {
        return steps::peakReductionOf<decltype (math)> (a, b);
    });
    expectSameOnNumbersAndLanes<double, Doubles> ("gain reduction", [] (auto math, auto a, auto b, auto c) {
        return steps::gainReductionOf<decltype (math)> (a, b, c);
    });
    expectSameOnNumbersAndLanes<double, Doubles> ("release factor", [] (auto, auto a, auto b, auto c) {
        return steps::releaseFactorAfter (a, b, c, b, 1.7);
    });
    expectSameOnNumbersAndLanes<double, Doubles> ("gain where changed", [] (auto math, auto a, auto b, auto c) {
        auto lastDb = b, gain = c;
        steps::gainWhereChanged<decltype (math)> (a, lastDb, gain, [a] { return a * 0.5; });
        return gain;
    });
    expectSameOnNumbersAndLanes<double, Doubles> ("dB of the gain", [] (auto math, auto a, auto b, auto c) {
        auto lastDb = b, gain = c;
        steps::gainWhereChanged<decltype (math)> (a, lastDb, gain, [a] { return a * 0.5; });
        return lastDb;
    });
    expectSameOnNumbersAndLanes<double, Doubles> ("one-pole", [] (auto, auto a, auto b, auto c) {
        return steps::onePoleAfter (a, b * c, 0.01);
    });
    expectSameOnNumbersAndLanes<double, Doubles> ("K-weighted power", [&k] (auto, auto a, auto b, auto c) {
        using Value = decltype (a);
        const Value state[4] { a, b, c, a };
        Value next[4];
        return steps::kWeightedPower (b, state, next, k) + next[2] * next[3];
    });
    expectSameOnNumbersAndLanes<double, Doubles> ("rails", [] (auto math, auto a, auto, auto) {
        return steps::railed<decltype (math)> (a);
    });
    expectSameOnNumbersAndLanes<double, Doubles> ("saturation error", [] (auto math, auto a, auto b, auto) {
        return steps::saturationErrorFrom<decltype (math)> (a, b);
    });
    expectSameOnNumbersAndLanes<double, Doubles> ("restored", [] (auto, auto a, auto b, auto c) {
        return steps::restored (a, b, c, 0.9993, 1.4);
    });
    expectSameOnNumbersAndLanes<float, Floats> ("makeup", [] (auto math, auto a, auto b, auto c) {
        using Math = decltype (math);
        return steps::makeupDbFor<Math> (-20.0f, a, b, steps::correctionBetween<Math> (b, c, 0.4f));
    });
}
