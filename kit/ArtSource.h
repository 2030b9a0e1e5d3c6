#pragma once

#include <juce_core/juce_core.h>

namespace rk
{
    // A compiled-in resource catalogue. The data is static for the life of the process; its
    // identity for caching is the address of resourceNames.
    struct ArtSource
    {
        using GetResource = const char* (*) (const char* identifier, int& size);

        const char* const* resourceNames = nullptr;
        int resourceCount = 0;
        GetResource getResource = nullptr;  // null and size 0 for an unknown identifier
    };

    // A resource identifier split into picture stem, density and kind.
    struct ResourceName
    {
        bool ok = false;
        juce::String stem;
        int scale = 1;            // 1..3
        juce::String extension;   // lower case
    };

    // "<stem>[_<d>x|<d>x]_<extension>" with d in 1..3, e.g. "face01x_png" -> ("face0", 1, "png").
    ResourceName parseResourceName (const juce::String& identifier);
}
