#include "CompressorEngine.h"

#include <algorithm>

// Not built yet: no level is detected and the gain stays at 0 dB.
void CompressorEngine::detect (const double*, int count, double* out) noexcept
{
    std::fill (out, out + count, 0.0);
}

void CompressorEngine::computeGain (const double*, const double*, int count, double* out) noexcept
{
    std::fill (out, out + count, 0.0);
}
