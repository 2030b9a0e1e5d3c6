#pragma once

// The art catalogue compiled into the binary: every picture and document under assets/, named
// by identifier (file name with "@" removed and "." replaced by "_"). The data is static.
namespace vorl::assets
{
    // Identifiers in catalogue order; the address is stable for the life of the process.
    const char* const* resourceNames() noexcept;
    int resourceCount() noexcept;

    // Exact, case-sensitive match on the whole identifier; null and size 0 for anything else.
    const char* getResource (const char* identifier, int& size) noexcept;
}
