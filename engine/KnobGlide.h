#pragma once

#include <cmath>

namespace vorl::engine
{
// The knob value the mapping uses, gliding towards the parameter's value with a 20 ms one-pole
// and snapping onto it within 0.01.
class KnobGlide
{
public:
    void prepare (double sampleRate) noexcept
    {
        coefficient = static_cast<float> (-std::expm1 (-(1.0 / (0.02 * sampleRate))));
    }
    void setTarget (float knob) noexcept { targetValue = knob; }
    // Ends the glide at the target.
    void rest() noexcept { knobValue = targetValue; }

    // One base sample; true when the knob moved.
    bool step() noexcept
    {
        if (knobValue == targetValue)
            return false;
        if (std::abs (targetValue - knobValue) < 0.01f)
            knobValue = targetValue;
        else
        {
            // At high rates a step can fall below half an ulp: then arrive.
            const auto next = knobValue + (targetValue - knobValue) * coefficient;
            knobValue = next != knobValue ? next : targetValue;
        }
        return true;
    }

    float value() const noexcept { return knobValue; }
    float target() const noexcept { return targetValue; }
    bool moving() const noexcept { return knobValue != targetValue; }
    float glideCoefficient() const noexcept { return coefficient; }

private:
    float targetValue = 35.0f;
    float knobValue = 35.0f;
    float coefficient = 0.0f;
};
} // namespace vorl::engine
