/*
 * Hands out the literal kernels as a CompressorEngine member.
 */
#include "LiteralKernels.h"

const CompressorEngine::Kernels& CompressorEngine::literalKernels() noexcept
{
    // The leading :: picks the free function; without it the member would call itself.
    return ::literalKernels();
}
