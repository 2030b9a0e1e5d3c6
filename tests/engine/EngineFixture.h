#pragma once

#include "CompressorEngine.h"

#include <algorithm>
#include <memory>
#include <vector>

// The engine is large (tens of kilobytes): tests keep it on the heap.
inline std::unique_ptr<CompressorEngine> makePreparedEngine (double rate = 48000.0, float knob = 35.0f)
{
    auto engine = std::make_unique<CompressorEngine>();
    engine->setKnob (knob);
    engine->prepare (rate);
    return engine;
}

// Runs a signal through processSubBlock in pieces of at most `chunk` samples.
inline void processInChunks (CompressorEngine& engine, std::vector<std::vector<float>>& channels, int chunk)
{
    const auto length = static_cast<int> (channels.front().size());
    std::vector<float*> pointers;
    for (auto& c : channels)
        pointers.push_back (c.data());
    for (auto offset = 0; offset < length; offset += chunk)
        engine.processSubBlock (pointers.data(), static_cast<int> (pointers.size()), offset,
                                std::min (chunk, length - offset));
}
