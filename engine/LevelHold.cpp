#include "CompressorEngine.h"

// Not built yet: the hold asks for no correction.
void CompressorEngine::levelHoldStep (double) noexcept
{
    levelHoldHistory.data()[levelHoldIndex] = 0.0;
    levelHoldIndex = (levelHoldIndex + 1) % levelHoldLength;
}
