// The stage steps that choose or take a minimum or maximum, on numbers and in the baseline
// kernels' lanes, behind StepForm (StepForms.h). Compiled with the baseline kernels' flags,
// so the lanes run as the product's baseline kernels run them.
#include "SignalChain.h"
#include "StepForms.h"

#if defined (__x86_64__)
 #include <emmintrin.h>
#endif

#define VORL_FORM_NAMESPACE stepFormLanes
#define VORL_FORM_NAME "step forms"
#define VORL_FORM_LANES 2
#include "FastKernels.h"

#include <cstring>
#include <iterator>
#include <limits>

namespace vorl::engine
{
namespace
{
namespace onNumbers
{
using Math = ScalarMath;
namespace Steps = vorl::engine::steps;
#include "StepFormCases.inl"
} // namespace onNumbers

namespace inLanes
{
using Math = stepFormLanes::LaneMath;
namespace Steps = stepFormLanes::steps;
#include "StepFormCases.inl"
} // namespace inLanes

// Fits a step on whole vectors to StepForm's pointer signature. The step is a template argument,
// so each instantiation is a plain function whose address can stand in a table.
template <typename Value, typename Lanes, Lanes (*step) (Lanes, Lanes, Lanes)>
void onLanes (const Value* a, const Value* b, const Value* c, Value* out)
{
    Lanes x, y, z;
    // Copies exactly one vector, 16 bytes here, so each array must hold two doubles or four floats
    // but needs no vector alignment.
    std::memcpy (&x, a, sizeof x);
    std::memcpy (&y, b, sizeof y);
    std::memcpy (&z, c, sizeof z);
    const Lanes result = step (x, y, z);
    // Written only after all three inputs were read, so out may be the same array as a, b or c.
    std::memcpy (out, &result, sizeof result);
}

using stepFormLanes::Doubles;
using stepFormLanes::Floats;

// Pairs the two compilations of one step. Since both are template arguments, a step with other
// than three operands does not compile here.
template <double (*numbers) (double, double, double), Doubles (*lanes) (Doubles, Doubles, Doubles)>
constexpr StepForm<double> doubleForm (const char* name)
{
    return { name, numbers, onLanes<double, Doubles, lanes> };
}

// Each row must name the same step in both namespaces, as nothing else ties the pair together. The
// detector steps take their input from the template index and so need one row per input.
const StepForm<double> doubleForms[] {
    doubleForm<onNumbers::detectorMeanSquare<0>, inLanes::detectorMeanSquare<0>> ("detector mean square, input 0"),
    doubleForm<onNumbers::detectorMeanSquare<1>, inLanes::detectorMeanSquare<1>> ("detector mean square, input 0.3"),
    doubleForm<onNumbers::detectorMeanSquare<2>, inLanes::detectorMeanSquare<2>> ("detector mean square, input NaN"),
    doubleForm<onNumbers::detectorSlowAverage<0>, inLanes::detectorSlowAverage<0>> ("detector slow average, input 0"),
    doubleForm<onNumbers::detectorSlowAverage<1>, inLanes::detectorSlowAverage<1>> ("detector slow average, input 0.3"),
    doubleForm<onNumbers::detectorSlowAverage<2>, inLanes::detectorSlowAverage<2>> ("detector slow average, input NaN"),
    doubleForm<onNumbers::flooredMeanSquare, inLanes::flooredMeanSquare> ("floored mean square"),
    doubleForm<onNumbers::overshoot, inLanes::overshoot> ("overshoot"),
    doubleForm<onNumbers::activity, inLanes::activity> ("activity"),
    doubleForm<onNumbers::chainReduction, inLanes::chainReduction> ("chain's reduction"),
    doubleForm<onNumbers::modelsReduction, inLanes::modelsReduction> ("models' reduction"),
    doubleForm<onNumbers::peakReduction, inLanes::peakReduction> ("peak reduction"),
    doubleForm<onNumbers::gainReduction, inLanes::gainReduction> ("gain reduction"),
    doubleForm<onNumbers::releaseFactor, inLanes::releaseFactor> ("release factor"),
    doubleForm<onNumbers::gainWhereChanged, inLanes::gainWhereChanged> ("gain where changed"),
    doubleForm<onNumbers::dbOfTheGain, inLanes::dbOfTheGain> ("dB of the gain"),
    doubleForm<onNumbers::onePole, inLanes::onePole> ("one-pole"),
    doubleForm<onNumbers::kWeightedPower, inLanes::kWeightedPower> ("K-weighted power"),
    doubleForm<onNumbers::rails, inLanes::rails> ("rails"),
    doubleForm<onNumbers::saturationError, inLanes::saturationError> ("saturation error"),
    doubleForm<onNumbers::restored, inLanes::restored> ("restored"),
};

// Written out because doubleForm takes only steps on doubles; the makeup template is instantiated
// with float and with Floats.
const StepForm<float> floatForms[] {
    { "makeup", onNumbers::makeup<float>, onLanes<float, Floats, inLanes::makeup<Floats>> },
};
} // namespace

// The result points into a static table and stays valid; the count comes from the array, so a new
// row is included by itself.
StepForms<double> stepForms() noexcept
{
    return { stepFormLanes::width, doubleForms, static_cast<int> (std::size (doubleForms)) };
}

// A float is half a double's size, so the same register holds twice the lanes: 2 * 2 = 4.
StepForms<float> floatStepForms() noexcept
{
    return { 2 * stepFormLanes::width, floatForms, static_cast<int> (std::size (floatForms)) };
}
} // namespace vorl::engine
