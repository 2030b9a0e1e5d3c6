#pragma once

#include "ArtImage.h"
#include "ArtSource.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rk
{
    // The parsed form of one catalogue: its pictures grouped by stem (nothing decoded yet) and its
    // JSON documents, every "common" one first, then every "art" one, each run in catalogue order.
    class ArtStore
    {
    public:
        explicit ArtStore (const ArtSource&);

        ArtImage* find (const juce::String& stem) const;
        const std::vector<juce::var>& getDocuments() const noexcept { return documents; }

        // Drops every decoded picture; the bytes stay registered. Returns the bytes freed.
        juce::int64 releaseDecoded();

    private:
        std::map<std::string, std::unique_ptr<ArtImage>, std::less<>> images;
        std::vector<juce::var> documents;

        JUCE_DECLARE_NON_COPYABLE (ArtStore)
    };

    // The process-wide cache of stores, one per catalogue, shared by every open editor. It lives
    // while someone holds it; the last holder frees every store, picture and document.
    class ArtStoreCache
    {
    public:
        ArtStoreCache() = default;

        // The live cache, or a new empty one.
        static std::shared_ptr<ArtStoreCache> shared();

        // The store for that catalogue, built on first request; valid as long as the cache.
        ArtStore* storeFor (const ArtSource&);

    private:
        juce::CriticalSection lock;
        std::map<const void*, std::unique_ptr<ArtStore>> stores;

        JUCE_DECLARE_NON_COPYABLE (ArtStoreCache)
    };
}
