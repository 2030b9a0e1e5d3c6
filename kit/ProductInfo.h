#pragma once

#include <juce_core/juce_core.h>

namespace rk
{
    // The product and maker the kit is built for; fixed at build time.
    struct ProductInfo
    {
        static juce::String name();      // shown in the editor header and the About panel
        static juce::String version();   // "major.minor.patch"
        static juce::String maker();
        static juce::URL siteUrl();      // the maker's web site, opened from the About panel
    };
}
