#include "OversamplingFilters.h"
#include "StageSteps.h"

#include <algorithm>
#include <cmath>

namespace vorl::engine
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Zeroth-order modified Bessel function of the first kind, summed term by term.
double besselI0 (double x) noexcept
{
    const auto half = x / 2.0;
    auto sum = 1.0;
    auto power = 1.0;   // (x/2)^k / k!
    for (auto k = 1; k <= 63; ++k)
    {
        power = power * half / k;
        const auto term = power * power;
        sum += term;
        if (term < 1e-17 * sum)
            break;
    }
    return sum;
}

// sums[k] = the sum over i < m of coefficients[i] * x[k - i], for k < count. The outer loop runs
// over the taps so the inner loop vectorises; each sample still sums its products in increasing
// tap order.
void tapSums (const double* coefficients, int m, const float* x, int count, double* sums) noexcept
{
    for (auto k = 0; k < count; ++k)
        sums[k] = 0.0;
    for (auto i = 0; i < m; ++i)
    {
        const auto c = coefficients[i];
        const auto* delayed = x - i;
        for (auto k = 0; k < count; ++k)
            sums[k] += c * static_cast<double> (delayed[k]);
    }
}
} // namespace

void oversampling::designHalfBand (int N, double* taps) noexcept
{
    const auto centre = (N - 1) / 2;
    const auto i0Beta = besselI0 (9.0);
    auto oddSum = 0.0;

    for (auto i = 0; i < N; ++i)
    {
        const auto k = i - centre;
        const auto x = k * (pi / 2.0);
        const auto sinc = k == 0 ? 1.0 : std::sin (x) / x;
        const auto d = 2.0 * i / (N - 1) - 1.0;
        const auto g = std::sqrt (std::max (0.0, 1.0 - d * d));
        const auto window = besselI0 (9.0 * g) / i0Beta;
        taps[i] = window * 0.5 * sinc;

        if (k % 2 != 0)
            oddSum += taps[i];
        else if (k != 0)
            taps[i] = 0.0;
    }

    const auto scale = 0.5 / oddSum;
    for (auto i = 0; i < N; ++i)
        if ((i - centre) % 2 != 0)
            taps[i] *= scale;

    taps[centre] = 0.5;
}

void oversampling::interpolate2x (const double* coefficients, int N, const float* input, int count,
                                      double* accumulator, float* output) noexcept
{
    steps::interpolate2x (tapSums, coefficients, N, input, count, accumulator, output);
}

void oversampling::decimate2x (const double* coefficients, int N, const float* even, const float* odd,
                                   int count, double* accumulator, float* output) noexcept
{
    steps::decimate2x (tapSums, coefficients, N, even, odd, count, accumulator, output);
}
} // namespace vorl::engine
