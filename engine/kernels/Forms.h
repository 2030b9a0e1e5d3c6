#pragma once

// How a form of the kernels is built. One source file per form compiles the shared kernel code
// (FastKernels.h, which brings VectorMath.h and StageSteps.inc) into a namespace of its own,
// for its instructions and its lanes: the pattern Google Highway calls foreach_target.
//
//   #include "SignalChain.h"              // every header the kernel code includes, first:
//   #include <immintrin.h>                // the engine's, the intrinsics, the standard library's
//   #include <algorithm>
//   ...
//   #define VORL_TARGET "avx2,fma"        // the instructions the region may use
//   #include "TargetBegin.h"
//   #define VORL_FORM_NAMESPACE avx2KernelForm
//   #define VORL_FORM_NAME "avx2"
//   #define VORL_FORM_LANES 4             // doubles a vector: 2 (SSE2), 4 (AVX2 and FMA), 8 (AVX-512)
//   #include "FastKernels.h"              // takes the three VORL_FORM_ macros and undefines them
//   #include "TargetEnd.h"
//
// A form without a VORL_TARGET (the baseline) needs no region: its file's flags are its
// instructions. VectorMath.h and VectorMathForm.inl take the same VORL_FORM_ macros.
//
// The rule: every header comes before the region. A function defined inside the region is
// compiled for its instructions, and an inline function or template a header defines is kept
// once for the whole program: first defined inside a region, its copy with the region's
// instructions could be the one that baseline callers are linked to. TargetBegin.h enforces
// the rule for the standard library: a standard header first included inside a region stops
// the build. Lanes and instructions are separate on purpose: the AVX-512 file also builds a
// four-lane form, with AVX-512 instructions, for its output stage.

#define VORL_PRAGMA_TEXT(text) _Pragma (#text)
#define VORL_PRAGMA(text) VORL_PRAGMA_TEXT (text)
