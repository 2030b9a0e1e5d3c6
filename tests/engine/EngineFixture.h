#pragma once

#include "SignalChain.h"

#include <algorithm>
#include <memory>
#include <vector>

// The engine is large (tens of kilobytes): tests keep it on the heap.
inline std::unique_ptr<vorl::engine::SignalChain> makePreparedEngine (double rate = 48000.0, float knob = 35.0f)
{
    auto engine = std::make_unique<vorl::engine::SignalChain>();
    engine->setKnob (knob);
    engine->prepare (rate);
    return engine;
}

// One block of channels[c][offset .. offset + n) through the engine's door.
inline void processAt (vorl::engine::SignalChain& engine, float* const* channels, int numChannels, int offset, int n)
{
    float* block[vorl::engine::SignalChain::maxChannels] {};
    for (auto c = 0; c < numChannels; ++c)
        block[c] = channels[c] + offset;
    engine.process (block, numChannels, n);
}

// Runs a signal through the engine in blocks of at most `chunk` samples.
inline void processInChunks (vorl::engine::SignalChain& engine, std::vector<std::vector<float>>& channels, int chunk)
{
    const auto length = static_cast<int> (channels.front().size());
    std::vector<float*> pointers;
    for (auto& c : channels)
        pointers.push_back (c.data());
    for (auto offset = 0; offset < length; offset += chunk)
        processAt (engine, pointers.data(), static_cast<int> (pointers.size()), offset, std::min (chunk, length - offset));
}
