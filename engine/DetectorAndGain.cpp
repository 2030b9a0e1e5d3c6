/*
 * Steps the detector and the gain through 4x samples in order, since the detector's averages carry
 * over.
 */
#include "CompressorEngine.h"

void CompressorEngine::detect (const double* mono, int count, double* out, int first) noexcept
{
    // Four samples share a snapshot: with first 4, j 0 to 3 read snapshot 1.
    for (auto j = 0; j < count; ++j)
        out[j] = detector.step (mono[j], snapshots.data()[(first + j) / 4].detectorTimeScale);
}

void CompressorEngine::computeGain (const double* level, const double* mono, int count, double* out,
                                    int first) noexcept
{
    for (auto j = 0; j < count; ++j)
        out[j] = gainStep (level[j], mono[j], first + j);
}
