#pragma once

#include "LiteralKernels.h"
#include "kernels/Kernels.h"

#include <string>

namespace bench
{
// The kernel form a benchmark tool is asked for by name: avx512, avx2, baseline or literal;
// null for another name or a form this processor does not run.
inline const vorl::engine::Kernels* kernelsNamed (const std::string& name)
{
    using namespace vorl::engine;
    if (name == "avx512")
        return hasAvx512() ? &avx512Kernels() : nullptr;
    if (name == "avx2")
        return hasAvx2() ? &avx2Kernels() : nullptr;
    if (name == "baseline")
        return &baselineKernels();
    if (name == "literal")
        return &literalKernels();
    return nullptr;
}
} // namespace bench
