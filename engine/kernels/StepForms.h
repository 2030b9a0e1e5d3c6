#pragma once

// For the tests: each stage step that chooses or takes a minimum or maximum, as step (a, b, c),
// on numbers with ScalarMath and on one vector of the baseline kernels' lanes with their
// LaneMath, both compiled as the baseline kernels are (library vorl::engine_vector_math).
namespace vorl::engine
{
template <typename Value>
struct StepForm
{
    const char* name;
    Value (*numbers) (Value a, Value b, Value c);
    // out[i] = step (a[i], b[i], c[i]) for the `lanes` values of one vector.
    void (*lanes) (const Value* a, const Value* b, const Value* c, Value* out);
};
template <typename Value>
struct StepForms
{
    int lanes;
    const StepForm<Value>* first;
    int count;
    const StepForm<Value>* begin() const noexcept { return first; }
    const StepForm<Value>* end() const noexcept { return first + count; }
};
StepForms<double> stepForms() noexcept;
StepForms<float> floatStepForms() noexcept;   // the makeup, in single precision
} // namespace vorl::engine
