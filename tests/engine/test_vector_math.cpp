// The engine's inline vector exp, log10 and tanh against long double references,
// in ulps of the double result, over the ranges the engine feeds them and at their edges.

#include <emmintrin.h>

#define VORL_VECTOR_MATH_NAMESPACE testedMath
#define VORL_VECTOR_MATH_AVX 0
#include "VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace
{
using testedMath::Doubles;

double ulpsBetween (double value, long double exact)
{
    const auto rounded = static_cast<double> (exact);
    if (rounded == 0.0 || std::isinf (rounded))
        return value == rounded ? 0.0 : std::numeric_limits<double>::infinity();
    const auto ulp = std::nextafter (std::abs (rounded), std::numeric_limits<double>::infinity()) - std::abs (rounded);
    return static_cast<double> (std::abs (static_cast<long double> (value) - exact) / static_cast<long double> (ulp));
}

std::vector<double> sweep (double from, double to, int count, bool logarithmic)
{
    std::vector<double> values;
    for (auto i = 0; i <= count; ++i)
    {
        const auto t = static_cast<double> (i) / count;
        values.push_back (logarithmic ? std::exp (std::log (from) + (std::log (to) - std::log (from)) * t)
                                      : from + (to - from) * t);
    }
    return values;
}

template <typename Function>
std::vector<double> evaluate (Function f, const std::vector<double>& inputs)
{
    std::vector<double> out (inputs.size());
    constexpr std::size_t width = testedMath::lanesPerVector;
    for (std::size_t i = 0; i < inputs.size(); i += width)
    {
        double lanes[width], result[width];
        for (std::size_t j = 0; j < width; ++j)
            lanes[j] = i + j < inputs.size() ? inputs[i + j] : 1.0;
        testedMath::storeDoubles (result, f (testedMath::loadDoubles (lanes)));
        for (std::size_t j = 0; j < width && i + j < inputs.size(); ++j)
            out[i + j] = result[j];
    }
    return out;
}
} // namespace

// Largest error over each range; the engine's uses lie inside these ranges.
TEST (VectorMath, WithinAboutOneUlpOverTheRangesInUse)
{
    struct Row
    {
        const char* name;
        Doubles (*function) (Doubles);
        long double (*exact) (long double);
        std::vector<double> inputs;
        double bound;
    };
    auto positiveAndNegative = [] (std::vector<double> v)
    {
        const auto n = v.size();
        for (std::size_t i = 0; i < n; ++i)
            v.push_back (-v[i]);
        return v;
    };
    const Row rows[] = {
        { "exp", testedMath::exp, expl, sweep (-700.0, 700.0, 200003, false), 1.0 },
        { "exp near 0", testedMath::exp, expl, positiveAndNegative (sweep (1e-12, 1.0, 100003, true)), 1.0 },
        { "log10", testedMath::log10, log10l, sweep (1e-300, 1e300, 200003, true), 1.0 },
        { "log10 near 1", testedMath::log10, log10l, sweep (0.5, 2.0, 200003, false), 1.0 },
        { "tanh", testedMath::tanh, tanhl, positiveAndNegative (sweep (1e-10, 25.0, 200003, true)), 1.1 },
        { "tanh from 0.1", testedMath::tanh, tanhl, positiveAndNegative (sweep (0.1, 2.0, 200003, false)), 1.1 },
    };

    for (const auto& row : rows)
    {
        const auto values = evaluate (row.function, row.inputs);
        auto largest = 0.0, at = 0.0;
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            const auto error = ulpsBetween (values[i], row.exact (static_cast<long double> (row.inputs[i])));
            if (error > largest)
            {
                largest = error;
                at = row.inputs[i];
            }
        }
        std::cout << row.name << ": largest error " << largest << " ulp (at " << at << ")" << std::endl;
        EXPECT_LE (largest, row.bound) << row.name << " at " << at;
    }
}

TEST (VectorMath, EdgesAndSpecialValues)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto one = [] (Doubles (*f) (Doubles), double x)
    {
        double out[testedMath::lanesPerVector];
        testedMath::storeDoubles (out, f (testedMath::splat (x)));
        return out[0];
    };

    EXPECT_EQ (one (testedMath::exp, 0.0), 1.0);
    EXPECT_EQ (one (testedMath::exp, -800.0), 0.0);
    EXPECT_EQ (one (testedMath::exp, 800.0), inf);
    EXPECT_EQ (one (testedMath::exp, -inf), 0.0);
    EXPECT_TRUE (std::isnan (one (testedMath::exp, nan)));
    EXPECT_NEAR (one (testedMath::exp, -744.0) / std::exp (-744.0), 1.0, 1e-6);   // subnormal result
    EXPECT_NEAR (one (testedMath::exp, 709.7) / std::exp (709.7), 1.0, 1e-15);

    EXPECT_EQ (one (testedMath::log10, 1.0), 0.0);
    EXPECT_EQ (one (testedMath::log10, 1000.0), 3.0);
    EXPECT_EQ (one (testedMath::log10, 1e-20), -20.0);
    EXPECT_EQ (one (testedMath::log10, 0.0), -inf);
    EXPECT_EQ (one (testedMath::log10, inf), inf);
    EXPECT_TRUE (std::isnan (one (testedMath::log10, -1.0)));
    EXPECT_TRUE (std::isnan (one (testedMath::log10, nan)));
    EXPECT_NEAR (one (testedMath::log10, 4.9e-324), -323.3062153431158, 1e-12);   // subnormal input

    // Special lanes beside ordinary ones: each lane gets its own result.
    const double mixed[] = { 100.0, 0.0, 1e-3, -1.0, 4.9e-324, inf, nan, 2.0 };
    for (std::size_t first = 0; first < std::size (mixed); first += testedMath::lanesPerVector)
    {
        double out[testedMath::lanesPerVector];
        testedMath::storeDoubles (out, testedMath::log10 (testedMath::loadDoubles (mixed + first)));
        for (std::size_t i = 0; i < testedMath::lanesPerVector; ++i)
        {
            const auto alone = one (testedMath::log10, mixed[first + i]);
            EXPECT_TRUE (out[i] == alone || (std::isnan (out[i]) && std::isnan (alone))) << mixed[first + i];
        }
    }

    EXPECT_EQ (one (testedMath::tanh, 0.0), 0.0);
    EXPECT_EQ (one (testedMath::tanh, 30.0), 1.0);
    EXPECT_EQ (one (testedMath::tanh, -1e300), -1.0);
    EXPECT_TRUE (std::signbit (one (testedMath::tanh, -0.0)));
    EXPECT_TRUE (std::isnan (one (testedMath::tanh, nan)));
}
