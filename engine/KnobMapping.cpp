/*
 * Turns a knob position and a part level into one set of compressor settings. Threshold, slope and
 * table correction are worked out first because the makeup is built from them; the amount beyond
 * 60 sets the drive, the shared time scale and the release growth. The live chain stores the
 * result and passes on any threshold rise, while the level hold's points take the same settings at
 * their own rate, so both follow one mapping.
 */
#include "KnobMapping.h"

#include "SignalChain.h"

#include <algorithm>
#include <cmath>

namespace vorl::engine
{
namespace
{
// The amount beyond 60, 0 .. 1.
float beyondSixty (float knob) noexcept
{
    return std::clamp ((knob - 60.0f) / 40.0f, 0.0f, 1.0f);
}

// Scale of every time constant: 1 up to 60, 2/17 at 100.
double timeScale (float h) noexcept
{
    // Geometric in h, so equal knob steps shrink the times by equal ratios: knob 80 gives h = 0.5
    // and a scale of about 0.343.
    return std::pow (0.11764705882352942, static_cast<double> (h));
}

// 10^(-dB/20) of the drive.
double trimFor (float driveDb) noexcept
{
    return std::exp (-static_cast<double> (driveDb) * decibels::gainPerDb);
}
} // namespace

float KnobMapping::thresholdFor (float knob) noexcept
{
    return -6.0f - 30.0f * std::clamp (knob, 0.0f, 60.0f) / 60.0f;
}

float KnobMapping::makeupDbFor (float levelDb, float thresholdDb, float slope, float correctionDb) noexcept
{
    return steps::makeupDbFor<ScalarMath> (levelDb, thresholdDb, slope, correctionDb);
}

float KnobMapping::slopeFor (float knob) noexcept
{
    if (knob <= 60.0f)
        return 0.75f + 0.25f * std::max (knob, 0.0f) / 60.0f;
    return 1.0f + beyondSixty (knob);
}

void KnobMapping::correctionColumn (float knob, std::int32_t& column, float& fraction) noexcept
{
    // The column becomes an index: a knob that is not a number reads the first column.
    const auto c = (std::isnan (knob) ? 0.0f : std::clamp (knob, 0.0f, 100.0f)) / 10.0f;
    // Stops at 9 because the lookup also reads column + 1: knob 100 gives c = 10, hence column 9
    // with fraction 1.
    column = std::min (9, static_cast<std::int32_t> (c));
    fraction = c - static_cast<float> (column);
}

void KnobMapping::correctionRow (float partLevel, std::int32_t& row, float& fraction) noexcept
{
    const auto level = std::clamp (partLevel, -36.0f, -6.0f);
    row = 0;
    // Counts the inner edges strictly below the level, so row stays within 0 .. 4 and row + 1
    // exists. A level of -20 passes -30 and -24: row 2, fraction 4/6.
    for (const auto edge : { -30.0f, -24.0f, -18.0f, -12.0f })
        if (edge < level)
            ++row;
    const auto* breakpoints = levelBreakpoints.data();
    fraction = (level - breakpoints[row]) / (breakpoints[row + 1] - breakpoints[row]);
}

float KnobMapping::levelCorrection (float knob, float partLevel) noexcept
{
    std::int32_t column = 0, row = 0;
    auto columnFraction = 0.0f, rowFraction = 0.0f;
    correctionColumn (knob, column, columnFraction);
    correctionRow (partLevel, row, rowFraction);
    return correctionAt (row, rowFraction, column, columnFraction);
}

KnobMapping::Settings KnobMapping::settingsFor (float knob, float levelDb, double period) noexcept
{
    const auto h = beyondSixty (knob);
    const auto r = timeScale (h);
    Settings s;
    s.thresholdDb = thresholdFor (knob);
    s.slope = slopeFor (knob);
    s.levelCorrectionDb = levelCorrection (knob, levelDb);
    s.makeupDb = makeupDbFor (levelDb, s.thresholdDb, s.slope, s.levelCorrectionDb);
    s.driveDb = 18.0f * h;
    s.outputTrim = trimFor (s.driveDb);
    s.detectorTimeScale = 1700.0 * r;
    // expm1 keeps the precision that 1 - exp would lose when the period is tiny beside the attack
    // time.
    s.attackCoefficient = -std::expm1 (-period / (0.0235 * r));
    s.releaseTime = 0.01 * r;
    s.releaseGrowth = static_cast<double> (1.0f - h);
    return s;
}

void SignalChain::mapKnob (SampleSnapshot* snapshot) noexcept
{
    const auto mapped = KnobMapping::settingsFor (knobGlide.value(), partLevel.appliedLevelDb(), gainChain.period);
    // Must compare before live is overwritten. Knob 40 to 30 moves the threshold from -26 to -21,
    // a rise of 5 dB; above 60 it stays at -36.
    if (mapped.thresholdDb > live.thresholdDb)
    {
        // The knob went down: the held reduction drops with the threshold so the output does not jump.
        const auto rise = static_cast<double> (mapped.thresholdDb) - static_cast<double> (live.thresholdDb);
        // GainComputer::stepReduction subtracts this when it reaches the sample; lowering the
        // state here as well would count the rise twice.
        if (snapshot != nullptr)
            snapshot->thresholdRise = rise;
        else
            gainChain.gain.lowerReduction (rise);
    }
    live = mapped;
}

void KnobMapping::mapSimPoint (LevelHold::SimPoint& point, float knob, float levelDb, double rate) noexcept
{
    const auto period = 1.0 / rate;
    const auto s = settingsFor (knob, levelDb, period);
    point.thresholdDb = static_cast<double> (s.thresholdDb);
    point.slope = static_cast<double> (s.slope);
    point.totalMakeupDb = static_cast<double> (s.makeupDb + s.driveDb);
    point.outputTrim = s.outputTrim;
    point.detectorTimeScale = s.detectorTimeScale;
    point.attackCoefficient = s.attackCoefficient;
    point.releaseStep = period / s.releaseTime;
    point.releaseGrowth = s.releaseGrowth;
    point.refreshSlope = s.slope;
    point.refreshThresholdDb = s.thresholdDb;
    point.refreshDriveDb = s.driveDb;
    // Only the knob's column is kept, so the part level can change later without mapping the knob
    // again.
    correctionColumn (knob, point.column, point.columnFraction);
}
} // namespace vorl::engine
