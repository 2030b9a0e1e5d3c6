// The polyphase loops of the half-band filters, included inside a namespace by each file that
// compiles them (the engine's reference and the product's kernels, with their own instructions),
// so that no two of those copies share a name.

// Polyphase: the even outputs take the stored taps, the odd outputs are the centre tap's
// delayed copy. The outer loop runs over the taps so the inner loop vectorises; each sample
// still sums its products in increasing tap order.
inline void interpolate2x (const double* coefficients, int N, const float* input, int count, double* accumulator,
                           float* output) noexcept
{
    const auto m = (N + 1) / 2;
    const auto copyDelay = ((N - 1) / 2 - 1) / 2;

    for (auto k = 0; k < count; ++k)
        accumulator[k] = 0.0;
    for (auto i = 0; i < m; ++i)
    {
        const auto c = coefficients[i];
        const auto* x = input - i;
        for (auto k = 0; k < count; ++k)
            accumulator[k] += c * static_cast<double> (x[k]);
    }

    for (auto k = 0; k < count; ++k)
    {
        output[2 * k] = static_cast<float> (2.0 * accumulator[k]);
        output[2 * k + 1] = input[k - copyDelay];
    }
}

inline void decimate2x (const double* coefficients, int N, const float* even, const float* odd, int count,
                        double* accumulator, float* output) noexcept
{
    const auto m = (N + 1) / 2;
    const auto oddDelay = ((N - 1) / 2 + 1) / 2;

    for (auto k = 0; k < count; ++k)
        accumulator[k] = 0.0;
    for (auto i = 0; i < m; ++i)
    {
        const auto c = coefficients[i];
        const auto* e = even - i;
        for (auto k = 0; k < count; ++k)
            accumulator[k] += c * static_cast<double> (e[k]);
    }

    for (auto k = 0; k < count; ++k)
        output[k] = static_cast<float> (0.5 * static_cast<double> (odd[k - oddDelay]) + accumulator[k]);
}
