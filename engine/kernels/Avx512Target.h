#pragma once

// Code between VORL_AVX512_BEGIN and VORL_AVX512_END may use AVX-512F, DQ and VL besides AVX2
// and FMA: only reach it where the processor has them (SignalChain::hasAvx512()). Headers
// included before the region stay baseline.
#if defined (__clang__)
 #define VORL_AVX512_BEGIN _Pragma ("clang attribute push (__attribute__ ((target (\"avx512f,avx512dq,avx512vl,avx2,fma\"))), apply_to = function)")
 #define VORL_AVX512_END _Pragma ("clang attribute pop")
#else
 #define VORL_AVX512_BEGIN _Pragma ("GCC push_options") _Pragma ("GCC target (\"avx512f,avx512dq,avx512vl,avx2,fma\")")
 #define VORL_AVX512_END _Pragma ("GCC pop_options")
#endif
