// The step forms' cases as step (a, b, c), written once over the value type and included into
// one namespace per side, where `Math` and the namespace `Steps` name that side's maths and steps
// (the includer includes <limits> first).

constexpr double period = 1.0 / 192000.0;
// The detector's input is one sample for every lane.
constexpr double detectorInputs[] { 0.0, 0.3, std::numeric_limits<double>::quiet_NaN() };
constexpr double kWeighting[10] { 1.5, -2.8, 1.3, -1.7, 0.72, 1.0, -2.0, 1.0, -1.99, 0.99 };

template <int input, typename Value>
Value detectorMeanSquare (Value a, Value b, Value c)
{
    constexpr auto x = detectorInputs[input];
    Steps::detectorStep<Math> (a, b, [] { return x * x * period; }, period, c, 0.01, 0.99);
    return a;
}
template <int input, typename Value>
Value detectorSlowAverage (Value a, Value b, Value c)
{
    constexpr auto x = detectorInputs[input];
    Steps::detectorStep<Math> (a, b, [] { return x * x * period; }, period, c, 0.01, 0.99);
    return b;
}
template <typename Value>
Value flooredMeanSquare (Value a, Value, Value)
{
    return Steps::flooredMeanSquare<Math> (a);
}
template <typename Value>
Value overshoot (Value a, Value b, Value)
{
    return Steps::overshootOf<Math> (a, b);
}
template <typename Value>
Value activity (Value a, Value b, Value)
{
    return Steps::activityAfter<Math> (a, b, 0.003, 0.0001);
}
template <typename Value>
Value chainReduction (Value a, Value b, Value c)
{
    return Steps::smoothedReduction<Math> (a, b, 0.2, c);
}
template <typename Value>
Value modelsReduction (Value a, Value b, Value c)
{
    return Steps::smoothedReduction<Math> (a, b, c, 0.001, c);
}
template <typename Value>
Value peakReduction (Value a, Value b, Value)
{
    return Steps::peakReductionOf<Math> (a, b);
}
template <typename Value>
Value gainReduction (Value a, Value b, Value c)
{
    return Steps::gainReductionOf<Math> (a, b, c);
}
template <typename Value>
Value releaseFactor (Value a, Value b, Value c)
{
    return Steps::releaseFactorAfter (a, b, c, b, 1.7);
}
template <typename Value>
Value gainWhereChanged (Value a, Value b, Value c)
{
    auto lastDb = b, gain = c;
    Steps::gainWhereChanged<Math> (a, lastDb, gain, [a] { return a * 0.5; });
    return gain;
}
template <typename Value>
Value dbOfTheGain (Value a, Value b, Value c)
{
    auto lastDb = b, gain = c;
    Steps::gainWhereChanged<Math> (a, lastDb, gain, [a] { return a * 0.5; });
    return lastDb;
}
template <typename Value>
Value onePole (Value a, Value b, Value c)
{
    return Steps::onePoleAfter (a, b * c, 0.01);
}
template <typename Value>
Value kWeightedPower (Value a, Value b, Value c)
{
    const Value state[4] { a, b, c, a };
    Value next[4];
    return Steps::kWeightedPower (b, state, next, kWeighting) + next[2] * next[3];
}
template <typename Value>
Value rails (Value a, Value, Value)
{
    return Steps::railed<Math> (a);
}
template <typename Value>
Value saturationError (Value a, Value b, Value)
{
    return Steps::saturationErrorFrom<Math> (a, b);
}
template <typename Value>
Value restored (Value a, Value b, Value c)
{
    return Steps::restored (a, b, c, 0.9993, 1.4);
}
template <typename Value>
Value makeup (Value a, Value b, Value c)
{
    return Steps::makeupDbFor<Math> (-20.0f, a, b, Steps::correctionBetween<Math> (b, c, 0.4f));
}
