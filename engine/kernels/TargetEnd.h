// Closes the target region TargetBegin.h opened. No include guard: each region includes it once.
#ifndef VORL_IN_TARGET_REGION
 #error "no target region to close"
#endif

#if defined (__clang__)
VORL_PRAGMA (clang attribute pop)
#else
VORL_PRAGMA (GCC pop_options)
#endif

#pragma pop_macro ("_LIBCPP_BEGIN_NAMESPACE_STD")
#pragma pop_macro ("_GLIBCXX_BEGIN_NAMESPACE_VERSION")
#undef VORL_IN_TARGET_REGION
#undef VORL_TARGET
