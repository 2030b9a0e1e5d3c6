// Opens a target region for the instructions named in VORL_TARGET; TargetEnd.h closes it.
// No include guard: each region includes it once. The pattern and its rule: Forms.h.
#include "Forms.h"

#ifndef VORL_TARGET
 #error "VORL_TARGET names the region's instructions, as in \"avx2,fma\""
#endif
#ifdef VORL_IN_TARGET_REGION
 #error "target regions do not nest"
#endif
#if ! defined (_GLIBCXX_RELEASE) && ! defined (_LIBCPP_VERSION)
 #error "include the standard headers the region needs before it"
#endif
#define VORL_IN_TARGET_REGION 1

// Every standard header opens its namespace through this macro (libstdc++, libc++): inside the
// region it stops the build. A header included before is not read again, so only a first
// inclusion meets it.
#pragma push_macro ("_GLIBCXX_BEGIN_NAMESPACE_VERSION")
#pragma push_macro ("_LIBCPP_BEGIN_NAMESPACE_STD")
#undef _GLIBCXX_BEGIN_NAMESPACE_VERSION
#undef _LIBCPP_BEGIN_NAMESPACE_STD
#define _GLIBCXX_BEGIN_NAMESPACE_VERSION \
    static_assert (false, "a standard header is included first inside a target region: include it before the region");
#define _LIBCPP_BEGIN_NAMESPACE_STD _GLIBCXX_BEGIN_NAMESPACE_VERSION

#if defined (__clang__)
VORL_PRAGMA (clang attribute push (__attribute__ ((target (VORL_TARGET))), apply_to = function))
#else
VORL_PRAGMA (GCC push_options)
VORL_PRAGMA (GCC target (VORL_TARGET))
#endif
