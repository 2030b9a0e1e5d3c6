#pragma once

// Code between VORL_AVX2_BEGIN and VORL_AVX2_END may use AVX2 and FMA: only reach it where the
// processor has them (SignalChain::hasAvx2()). Headers included before the region stay
// baseline.
#if defined (__clang__)
 #define VORL_AVX2_BEGIN _Pragma ("clang attribute push (__attribute__ ((target (\"avx2,fma\"))), apply_to = function)")
 #define VORL_AVX2_END _Pragma ("clang attribute pop")
#else
 #define VORL_AVX2_BEGIN _Pragma ("GCC push_options") _Pragma ("GCC target (\"avx2,fma\")")
 #define VORL_AVX2_END _Pragma ("GCC pop_options")
#endif
