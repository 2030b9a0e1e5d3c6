#pragma once

#include <array>

namespace vorl::engine
{
// The two half-band stages between the base rate and the 4x rate (Kaiser, beta 9): stage A of
// 83 taps next to the base rate, stage B of 23 next to the 4x rate, in polyphase form.
namespace oversampling
{
inline constexpr int maxSubBlock = 64;
inline constexpr int stageATaps = 83;
inline constexpr int stageBTaps = 23;
inline constexpr int stageACentre = (stageATaps - 1) / 2;   // 41
inline constexpr int stageBCentre = (stageBTaps - 1) / 2;   // 11
inline constexpr int stageACoefficientCount = (stageATaps + 1) / 2;   // 42
inline constexpr int stageBCoefficientCount = (stageBTaps + 1) / 2;   // 12

// Kaiser (beta 9) half-band design, N odd; fills taps[0 .. N-1].
void designHalfBand (int N, double* taps) noexcept;
// The literal filters. input/even/odd point at the first new entry; their histories lie before it.
void interpolate2x (const double* coefficients, int N, const float* input, int count, double* accumulator,
                    float* output) noexcept;
void decimate2x (const double* coefficients, int N, const float* even, const float* odd, int count,
                 double* accumulator, float* output) noexcept;
} // namespace oversampling

// Filter histories (each followed by room for one sub-block) and output-stage state.
struct ChannelFilterState
{
    std::array<float, oversampling::stageACentre + oversampling::maxSubBlock> interpolatorA {};
    std::array<float, oversampling::stageBCentre + 2 * oversampling::maxSubBlock> interpolatorB {};
    std::array<float, oversampling::stageBCentre + 2 * oversampling::maxSubBlock> decimatorBEven {};
    std::array<float, (oversampling::stageBCentre + 1) / 2 + 2 * oversampling::maxSubBlock> decimatorBOdd {};
    std::array<float, oversampling::stageACentre + oversampling::maxSubBlock> decimatorAEven {};
    std::array<float, (oversampling::stageACentre + 1) / 2 + oversampling::maxSubBlock> decimatorAOdd {};
    double fluxState = 0.0;
    double previousSaturation = 0.0;
    std::array<float, 2> carriedOutput {};
};
} // namespace vorl::engine
