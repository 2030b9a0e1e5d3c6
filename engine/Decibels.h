#pragma once

namespace vorl::engine
{
// Decibels to linear through exp: 10^(dB/20) = exp (dB * gainPerDb), 10^(dB/10) =
// exp (dB * powerPerDb).
namespace decibels
{
inline constexpr double gainPerDb = 0.11512925464970228;    // ln 10 / 20
inline constexpr double powerPerDb = 0.23025850929940456;   // ln 10 / 10
} // namespace decibels
} // namespace vorl::engine
