#pragma once

#include "LevelHold.h"
#include "StageSteps.h"

#include <array>
#include <cstdint>

namespace vorl::engine
{
// The knob K (0 .. 100) and the learned part level into every setting: up to 60 the threshold
// falls from -6 to -36 dB and the slope rises from 0.75 to 1, with a makeup that keeps the part
// at its level; beyond 60 the slope rises to 2, the drive to +18 dB (trimmed off again after the
// output stage) and every time constant shrinks by up to 2/17. The live settings of the engine
// (SignalChain::mapKnob) and the level hold's points both come from here.
struct KnobMapping
{
    static constexpr std::array<float, 6> levelBreakpoints { -36.0f, -30.0f, -24.0f, -18.0f, -12.0f, -6.0f };
    static constexpr std::array<std::array<float, 11>, 6> levelCorrectionTable { {
        { 0.0f, 0.0f, 0.0f, 0.0f, -0.01f, 0.04f, 3.49f, 3.39f, 3.1f, 2.95f, 2.64f },
        { 0.0f, 0.0f, 0.0f, -0.01f, 0.25f, 3.48f, 4.24f, 3.54f, 0.51f, -1.33f, -3.23f },
        { 0.0f, 0.0f, -0.01f, 0.69f, 3.43f, 4.17f, 4.48f, 3.94f, 0.24f, -2.56f, -5.81f },
        { 0.0f, -0.02f, 1.29f, 3.39f, 4.06f, 4.3f, 4.47f, 3.94f, 0.32f, -2.27f, -4.24f },
        { -0.01f, 2.01f, 3.34f, 3.92f, 4.11f, 4.3f, 4.49f, 4.01f, 0.73f, -0.6f, 3.63f },
        { 2.78f, 3.4f, 3.86f, 4.05f, 4.23f, 4.41f, 4.6f, 4.66f, 3.04f, 5.0f, 5.0f },
    } };

    // Every setting at one knob position for a part at levelDb: the single precision ones the
    // makeup is built from, then the time constants, the attack's for the given period.
    struct Settings
    {
        float thresholdDb = 0.0f, slope = 0.0f, makeupDb = 0.0f, driveDb = 0.0f, levelCorrectionDb = 0.0f;
        double outputTrim = 1.0;
        double detectorTimeScale = 1.0;   // microseconds
        double attackCoefficient = 0.0;
        double releaseTime = 0.01;        // seconds
        double releaseGrowth = 1.0;
    };
    static Settings settingsFor (float knob, float levelDb, double period) noexcept;

    static float thresholdFor (float knob) noexcept;
    static float slopeFor (float knob) noexcept;
    static float levelCorrection (float knob, float partLevel) noexcept;
    // The makeup that brings a part at levelDb out where it went in: its overshoot above the
    // threshold times the slope, and the table's correction. The knob's live makeup and the
    // level hold's models (with the drive added) both take it from here.
    static float makeupDbFor (float levelDb, float thresholdDb, float slope, float correctionDb) noexcept;

    // One level hold point at `knob`, for a part at levelDb, at the base rate.
    static void mapSimPoint (LevelHold::SimPoint& point, float knob, float levelDb, double sampleRate) noexcept;

    // Level-correction table lookup, split so the makeup refresh can reuse a point's column.
    static void correctionColumn (float knob, std::int32_t& column, float& fraction) noexcept;
    static void correctionRow (float partLevel, std::int32_t& row, float& fraction) noexcept;
    static float correctionOnRow (std::int32_t row, std::int32_t column, float columnFraction) noexcept
    {
        const auto* values = levelCorrectionTable.data()[row].data();
        return steps::correctionBetween<ScalarMath> (values[column], values[column + 1], columnFraction);
    }
    static float correctionAt (std::int32_t row, float rowFraction, std::int32_t column,
                               float columnFraction) noexcept
    {
        const auto lower = correctionOnRow (row, column, columnFraction);
        const auto upper = correctionOnRow (row + 1, column, columnFraction);
        return steps::correctionBetween<ScalarMath> (lower, upper, rowFraction);
    }
};
} // namespace vorl::engine
