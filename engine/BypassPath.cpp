#include "CompressorEngine.h"

#include <algorithm>

void CompressorEngine::feedBypass (const float* const* channels, int channelCount, int sampleCount) noexcept
{
    const auto count = std::clamp (channelCount, 0, maxChannels);
    if (channels == nullptr || count == 0 || sampleCount <= 0)
        return;

    for (auto i = 0; i < sampleCount; ++i)
    {
        for (auto c = 0; c < count; ++c)
            bypassRing[static_cast<std::size_t> (c)][static_cast<std::size_t> (bypassRingPos)] = channels[c][i];
        bypassRingPos = (bypassRingPos + 1) % bypassRingLength;
    }
}

void CompressorEngine::runBypass (float* const* channels, int channelCount, int sampleCount) noexcept
{
    const auto count = std::clamp (channelCount, 0, maxChannels);
    if (channels == nullptr || count == 0 || sampleCount <= 0)
        return;

    for (auto i = 0; i < sampleCount; ++i)
    {
        const auto next = (bypassRingPos + 1) % bypassRingLength;
        for (auto c = 0; c < count; ++c)
        {
            auto& ring = bypassRing[static_cast<std::size_t> (c)];
            ring[static_cast<std::size_t> (bypassRingPos)] = channels[c][i];
            channels[c][i] = ring[static_cast<std::size_t> (next)];
        }
        bypassRingPos = next;
    }
}
