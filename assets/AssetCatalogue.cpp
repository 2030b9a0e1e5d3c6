/*
 * Looks up embedded art by scanning the name list in order; a build without the data gets an empty
 * list, so each lookup fails.
 */
#include "AssetCatalogue.h"

#include <cstring>

#if VORL_ASSETS_HAVE_DATA
 #include "VorlAssets.h"
#endif

namespace vorl::assets
{
   #if VORL_ASSETS_HAVE_DATA
    const char* const* resourceNames() noexcept { return VorlAssets::namedResourceList; }
    int resourceCount() noexcept                 { return VorlAssets::namedResourceListSize; }
   #else
    namespace { const char* const noResources[] = { nullptr }; }
    // The lone null gives the array a legal size; the count of 0 keeps it from reaching strcmp.
    const char* const* resourceNames() noexcept { return noResources; }
    int resourceCount() noexcept                 { return 0; }
   #endif

    const char* getResource (const char* identifier, int& size) noexcept
    {
        // Cleared before the early return, so a failed lookup never leaves the caller's old size.
        size = 0;

        if (identifier == nullptr || *identifier == 0)
            return nullptr;

        // The generated lookup goes by hash alone; confirm the whole name first.
        for (int i = 0; i < resourceCount(); ++i)
        {
            if (std::strcmp (resourceNames()[i], identifier) == 0)
            {
               #if VORL_ASSETS_HAVE_DATA
                return VorlAssets::getNamedResource (resourceNames()[i], size);
               #endif
            }
        }

        return nullptr;
    }
}
