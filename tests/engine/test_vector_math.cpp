// The engine's inline vector exp, expm1, log10 and tanh against long double references, in ulps of
// the double result, over the ranges the engine feeds them and at their edges: the baseline
// form, and the AVX2 and AVX-512 forms with their fused multiply-adds where the processor has
// them.

#include "VectorMathForms.h"
#include "kernels/Kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <utility>
#include <vector>

using namespace vorl::engine;

namespace
{
using VectorMathForm = VectorMathForm;
using LaneFunction = void (*) (const double*, double*);
// The stack buffers in evaluate() and the edge test have this length, and a form reads and writes
// all its lanes, so no form may have more lanes than this.
constexpr int maxLanes = 8;   // the widest form's

// Measures the error in steps between neighbouring doubles at the reference. With exact 1 the step
// is 2^-52, so a value of 1 + 2^-51 scores 2.
double ulpsBetween (double value, long double exact)
{
    const auto rounded = static_cast<double> (exact);
    // A reference that rounds to zero or infinity has no useful step to divide by, so only an
    // equal value passes. Either sign of zero counts as equal.
    if (rounded == 0.0 || std::isinf (rounded))
        return value == rounded ? 0.0 : std::numeric_limits<double>::infinity();
    const auto ulp = std::nextafter (std::abs (rounded), std::numeric_limits<double>::infinity()) - std::abs (rounded);
    // The difference is taken in long double, before the reference is rounded. Where long double
    // is wider than double, even a correctly rounded result can therefore score up to 0.5.
    return static_cast<double> (std::abs (static_cast<long double> (value) - exact) / static_cast<long double> (ulp));
}

// Gives count + 1 points, both ends included: sweep (0.5, 2.0, 3, false) is 0.5, 1, 1.5, 2. The
// count must be above zero, and a logarithmic sweep needs both ends positive.
std::vector<double> sweep (double from, double to, int count, bool logarithmic)
{
    std::vector<double> values;
    for (auto i = 0; i <= count; ++i)
    {
        const auto t = static_cast<double> (i) / count;
        // Logarithmic points keep a constant ratio, so each decade gets equal coverage: 1e-300 to
        // 1 in 100003 steps puts about 333 in every decade, where even spacing would leave the
        // tiny inputs almost untested.
        values.push_back (logarithmic ? std::exp (std::log (from) + (std::log (to) - std::log (from)) * t)
                                      : from + (to - from) * t);
    }
    return values;
}

// f over the inputs, a vector's lanes at a time; a short tail is padded with 1.
std::vector<double> evaluate (LaneFunction f, int lanes, const std::vector<double>& inputs)
{
    std::vector<double> out (inputs.size());
    const auto width = static_cast<std::size_t> (lanes);
    for (std::size_t i = 0; i < inputs.size(); i += width)
    {
        double in[maxLanes], result[maxLanes];
        // 200004 inputs in eight lanes leave a tail of four, filled up with four ones. 1 is a
        // valid input for all four functions, log10 included.
        for (std::size_t j = 0; j < width; ++j)
            in[j] = i + j < inputs.size() ? inputs[i + j] : 1.0;
        f (in, result);
        // Results of the padding are dropped, so out matches inputs index for index.
        for (std::size_t j = 0; j < width && i + j < inputs.size(); ++j)
            out[i + j] = result[j];
    }
    return out;
}
} // namespace

// Each form on its own: a form the processor lacks is skipped, and says so.
enum class Form
{
    baseline,
    avx2,
    avx512
};

class VectorMath : public ::testing::TestWithParam<Form>
{
protected:
    // A skip here keeps the test body from running, so instructions the processor lacks are never
    // reached.
    void SetUp() override
    {
        if (GetParam() == Form::avx2 && ! hasAvx2())
            GTEST_SKIP() << "no AVX2 and FMA on this processor: the AVX2 form cannot run";
        if (GetParam() == Form::avx512 && ! hasAvx512())
            GTEST_SKIP() << "no AVX-512F, DQ and VL on this processor: the AVX-512 form cannot run";
    }
    std::vector<const VectorMathForm*> forms() const
    {
        switch (GetParam())
        {
            case Form::avx2: return { &avx2VectorMath() };
            case Form::avx512: return { &avx512VectorMath() };
            default: return { &baselineVectorMath() };
        }
    }
};

INSTANTIATE_TEST_SUITE_P (Forms, VectorMath, ::testing::Values (Form::baseline, Form::avx2, Form::avx512),
                          [] (const ::testing::TestParamInfo<Form>& form)
                          {
                              return form.param == Form::avx512 ? "avx512"
                                     : form.param == Form::avx2 ? "avx2"
                                                                : "baseline";
                          });

// Largest error over each range; the engine's uses lie inside these ranges.
TEST_P (VectorMath, WithinAboutOneUlpOverTheRangesInUse)
{
    struct Row
    {
        const char* name;
        // A pointer to a member, so one table of rows serves every form: form->*row.function picks
        // that form's own function.
        LaneFunction VectorMathForm::*function;
        long double (*exact) (long double);
        std::vector<double> inputs;
        double bound;
    };
    auto positiveAndNegative = [] (std::vector<double> v)
    {
        // The size is taken first because the loop makes v grow while it reads the original half.
        const auto n = v.size();
        for (std::size_t i = 0; i < n; ++i)
            v.push_back (-v[i]);
        return v;
    };
    const Row rows[] = {
        { "exp", &VectorMathForm::exp, expl, sweep (-700.0, 700.0, 200003, false), 1.0 },
        { "exp near 0", &VectorMathForm::exp, expl, positiveAndNegative (sweep (1e-12, 1.0, 100003, true)), 1.0 },
        { "expm1", &VectorMathForm::expm1, expm1l, sweep (-40.0, 700.0, 200003, false), 1.0 },
        { "expm1 near 0", &VectorMathForm::expm1, expm1l, positiveAndNegative (sweep (1e-300, 1.0, 100003, true)), 1.0 },
        { "log10", &VectorMathForm::log10, log10l, sweep (1e-300, 1e300, 200003, true), 1.0 },
        { "log10 near 1", &VectorMathForm::log10, log10l, sweep (0.5, 2.0, 200003, false), 1.0 },
        { "tanh", &VectorMathForm::tanh, tanhl, positiveAndNegative (sweep (1e-10, 25.0, 200003, true)), 1.1 },
        { "tanh from 0.1", &VectorMathForm::tanh, tanhl, positiveAndNegative (sweep (0.1, 2.0, 200003, false)), 1.1 },
    };

    for (const auto* form : forms())
        for (const auto& row : rows)
        {
            const auto values = evaluate (form->*row.function, form->lanes, row.inputs);
            auto largest = 0.0, at = 0.0;
            for (std::size_t i = 0; i < values.size(); ++i)
            {
                // The input converts to long double exactly, so the score holds only the
                // function's error and none from the input.
                const auto error = ulpsBetween (values[i], row.exact (static_cast<long double> (row.inputs[i])));
                if (error > largest)
                {
                    largest = error;
                    at = row.inputs[i];
                }
            }
            std::cout << form->name << " " << row.name << ": largest error " << largest << " ulp (at " << at << ")"
                      << std::endl;
            EXPECT_LE (largest, row.bound) << form->name << " " << row.name << " at " << at;
        }
}

TEST_P (VectorMath, EdgesAndSpecialValues)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto* form : forms())
    {
        SCOPED_TRACE (form->name);
        // Fills every lane with the same x and reads the first, so the result can't depend on
        // differing neighbours. The mixed-lane check below uses it as its reference.
        const auto one = [form] (LaneFunction f, double x)
        {
            double in[maxLanes], out[maxLanes];
            std::fill_n (in, maxLanes, x);
            f (in, out);
            return out[0];
        };
        const auto exp = form->exp, expm1 = form->expm1, log10 = form->log10, tanh = form->tanh;

        EXPECT_EQ (one (exp, 0.0), 1.0);
        EXPECT_EQ (one (exp, -800.0), 0.0);
        EXPECT_EQ (one (exp, 800.0), inf);
        EXPECT_EQ (one (exp, -inf), 0.0);
        EXPECT_TRUE (std::isnan (one (exp, nan)));
        // e^-744 is about 1.55 times the smallest subnormal and rounds to two of them. The
        // neighbouring results, one or three, would give ratios of 0.5 or 1.5, so this tolerance
        // in effect asks for the same double as std::exp.
        EXPECT_NEAR (one (exp, -744.0) / std::exp (-744.0), 1.0, 1e-6);   // subnormal result
        EXPECT_NEAR (one (exp, 709.7) / std::exp (709.7), 1.0, 1e-15);

        EXPECT_EQ (one (expm1, 0.0), 0.0);
        // -0.0 compares equal to 0.0, so only the sign bit shows that the sign was kept.
        EXPECT_TRUE (std::signbit (one (expm1, -0.0)));
        // For so small an input the result is the input itself; computing exp (x) - 1 directly
        // would give 0.
        EXPECT_EQ (one (expm1, -1e-300), -1e-300);
        // e^-50 is about 2e-22, far below the spacing of doubles near 1, so the rounded result is
        // exactly -1.
        EXPECT_EQ (one (expm1, -50.0), -1.0);
        EXPECT_EQ (one (expm1, -inf), -1.0);
        // e^x passes the largest double just above 709.78, so 710 must overflow while 709.5 below
        // must not.
        EXPECT_EQ (one (expm1, 710.0), inf);
        EXPECT_NEAR (one (expm1, 709.5) / std::expm1 (709.5), 1.0, 1e-15);
        EXPECT_TRUE (std::isnan (one (expm1, nan)));

        EXPECT_EQ (one (log10, 1.0), 0.0);
        EXPECT_EQ (one (log10, 1000.0), 3.0);
        EXPECT_EQ (one (log10, 1e-20), -20.0);
        EXPECT_EQ (one (log10, 0.0), -inf);
        EXPECT_EQ (one (log10, inf), inf);
        EXPECT_TRUE (std::isnan (one (log10, -1.0)));
        EXPECT_TRUE (std::isnan (one (log10, nan)));
        // The literal rounds to the smallest subnormal, 2^-1074, and 1074 times log10 (2) is
        // 323.306.
        EXPECT_NEAR (one (log10, 4.9e-324), -323.3062153431158, 1e-12);   // subnormal input

        // Special lanes beside ordinary ones, in every lane: each gets its own result. The
        // same for exp and expm1, whose lanes near the ends of their ranges take another path.
        const double mixed[] = { 100.0, 0.0, 1e-3, -1.0, 4.9e-324, inf, nan, 2.0 };
        const double mixedExp[] = { 1.0, -744.0, 709.7, nan, -0.5, 800.0, -inf, 3.0 };
        const double mixedExpm1[] = { -1e-3, -50.0, 709.5, nan, 0.0, 800.0, -inf, 3.0 };
        // The pairs turn the arrays into pointers, which gives all three one type for the list.
        // Each array has eight inputs taken a vector at a time, so the lane count must divide
        // eight.
        for (const auto& [f, inputs] :
             { std::pair { log10, mixed }, std::pair { exp, mixedExp }, std::pair { expm1, mixedExpm1 } })
            for (std::size_t first = 0; first < 8; first += static_cast<std::size_t> (form->lanes))
            {
                double out[maxLanes];
                f (inputs + first, out);
                for (std::size_t i = 0; i < static_cast<std::size_t> (form->lanes); ++i)
                {
                    // The reference is the same form's own result, not the library's, so a
                    // mismatch means that neighbouring lanes changed the answer.
                    const auto alone = one (f, inputs[first + i]);
                    EXPECT_TRUE (out[i] == alone || (std::isnan (out[i]) && std::isnan (alone))) << inputs[first + i];
                }
            }

        EXPECT_EQ (one (tanh, 0.0), 0.0);
        EXPECT_EQ (one (tanh, 30.0), 1.0);
        // Exponentials of so large an input overflow, and a plain quotient of them would be NaN
        // instead of -1.
        EXPECT_EQ (one (tanh, -1e300), -1.0);
        EXPECT_TRUE (std::signbit (one (tanh, -0.0)));
        EXPECT_TRUE (std::isnan (one (tanh, nan)));
    }
}
