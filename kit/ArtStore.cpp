/*
 * Turns a compiled-in resource catalogue into pictures and JSON documents that editors share. A
 * store's constructor splits each identifier with parseResourceName, keeps the parsed documents in
 * precedence order and registers PNG data by density under its stem, so one ArtImage gathers all
 * densities of a picture. ArtStoreCache builds one store per catalogue and hands out raw pointers,
 * so a caller must hold the shared cache for as long as it uses them.
 */
#include "ArtStore.h"

namespace rk
{
    ResourceName parseResourceName (const juce::String& identifier)
    {
        ResourceName result;
        const auto underscore = identifier.lastIndexOfChar ('_');

        // Index 0 leaves no stem and -1 means no underscore at all; both return with ok still
        // false.
        if (underscore <= 0)
            return result;

        result.extension = identifier.substring (underscore + 1).toLowerCase();
        auto stem = identifier.substring (0, underscore);

        auto isMarker = [] (juce::juce_wchar digit, juce::juce_wchar x)
        {
            return digit >= '1' && digit <= '3' && x == 'x';
        };

        // A bare "2x" is too short for either branch below and stays a stem at scale 1.
        const auto length = stem.length();

        // The longer marker is tested first so that its underscore goes too: "knob_2x" gives
        // "knob" at scale 2, where the second test would leave "knob_". A stem of just "_2x"
        // becomes empty and fails through ok.
        if (length >= 3 && stem[length - 3] == '_' && isMarker (stem[length - 2], stem[length - 1]))
        {
            result.scale = int (stem[length - 2] - '0');
            stem = stem.dropLastCharacters (3);
        }
        else if (length > 2 && isMarker (stem[length - 2], stem[length - 1]))
        {
            result.scale = int (stem[length - 2] - '0');
            stem = stem.dropLastCharacters (2);
        }

        result.stem = stem;
        result.ok = stem.isNotEmpty();
        return result;
    }

    ArtStore::ArtStore (const ArtSource& source)
    {
        if (source.resourceNames == nullptr || source.getResource == nullptr)
            return;

        auto fetch = [&source] (const char* identifier, int& size) -> const char*
        {
            size = 0;
            const auto* data = source.getResource (identifier, size);
            return (data != nullptr && size > 0) ? data : nullptr;
        };

        // One pass per stem puts the common documents first even when the catalogue lists them
        // later.
        for (const char* wantedStem : { "common", "art" })
        {
            for (int i = 0; i < source.resourceCount; ++i)
            {
                const auto* identifier = source.resourceNames[i];
                const auto name = parseResourceName (identifier);

                if (! name.ok || name.extension != "json" || name.stem != wantedStem)
                    continue;

                int size = 0;

                if (const auto* data = fetch (identifier, size))
                {
                    // Text that does not parse gives a void var, which the object test below
                    // drops.
                    const auto document = juce::JSON::parse (juce::String::fromUTF8 (data, size));

                    // The framework counts arrays as objects too; only a real object is kept.
                    if (document.getDynamicObject() != nullptr)
                        documents.push_back (document);
                }
            }
        }

        for (int i = 0; i < source.resourceCount; ++i)
        {
            const auto* identifier = source.resourceNames[i];
            const auto name = parseResourceName (identifier);

            if (! name.ok || name.extension != "png")
                continue;

            int size = 0;

            if (const auto* data = fetch (identifier, size))
            {
                // A new stem inserts a null pointer here and is filled at once, so find and
                // releaseDecoded can dereference entries without a null test.
                auto& image = images[name.stem.toStdString()];

                if (image == nullptr)
                    image = std::make_unique<ArtImage>();

                image->setVariant (name.scale, data, size);
            }
        }
    }

    ArtImage* ArtStore::find (const juce::String& stem) const
    {
        const auto found = images.find (std::string_view (stem.toRawUTF8()));

        // A picture whose maxScale is 0 counts as missing, so callers take their fallback.
        if (found == images.end() || found->second->maxScale == 0)
            return nullptr;

        return found->second.get();
    }

    juce::int64 ArtStore::releaseDecoded()
    {
        juce::int64 freed = 0;

        for (auto& entry : images)
            freed += entry.second->releaseDecoded();

        return freed;
    }

    std::shared_ptr<ArtStoreCache> ArtStoreCache::shared()
    {
        static juce::SpinLock instanceLock;
        static std::weak_ptr<ArtStoreCache> instance;

        // Held across both the check and the creation, so two threads cannot each make a cache.
        const juce::SpinLock::ScopedLockType held (instanceLock);

        if (auto live = instance.lock())
            return live;

        auto created = std::make_shared<ArtStoreCache>();
        instance = created;
        return created;
    }

    ArtStore* ArtStoreCache::storeFor (const ArtSource& source)
    {
        const juce::ScopedLock held (lock);
        // The map owns stores through pointers, so a returned address stays put when other
        // catalogues are added.
        auto& store = stores[static_cast<const void*> (source.resourceNames)];

        if (store == nullptr)
            store = std::make_unique<ArtStore> (source);

        return store.get();
    }
}
