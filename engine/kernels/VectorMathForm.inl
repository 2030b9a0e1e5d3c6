// One vector's lanes through each function, for SignalChain::VectorMathForm.
namespace vorl::engine::VORL_FORM_NAMESPACE
{
void expLanes (const double* in, double* out) { storeDoubles (out, exp (loadDoubles (in))); }
void expm1Lanes (const double* in, double* out) { storeDoubles (out, expm1 (loadDoubles (in))); }
void log10Lanes (const double* in, double* out) { storeDoubles (out, log10 (loadDoubles (in))); }
void tanhLanes (const double* in, double* out) { storeDoubles (out, tanh (loadDoubles (in))); }
} // namespace vorl::engine::VORL_FORM_NAMESPACE

#undef VORL_FORM_LANES
#undef VORL_FORM_NAMESPACE
