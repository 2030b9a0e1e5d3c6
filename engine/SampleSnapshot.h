#pragma once

namespace vorl::engine
{
// Settings in force for one base sample, carried to the 4x stages.
struct SampleSnapshot
{
    double thresholdDb = 0.0;
    double slope = 0.0;
    double detectorTimeScale = 0.0;   // microseconds
    double attackCoefficient = 0.0;
    double releaseTime = 0.0;         // seconds
    double releaseGrowth = 0.0;
    double makeupDb = 0.0;
    double driveDb = 0.0;
    double outputTrim = 0.0;
    double thresholdRise = 0.0;       // dB the threshold rose at this sample, else 0
    double levelHoldGain = 0.0;
};
} // namespace vorl::engine
