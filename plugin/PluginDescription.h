#pragma once

#include <cstdint>

// What the plug-in tells a host about itself. Fixed at build time; the CMake plug-in target
// passes the same values to the framework's wrappers.
namespace vorl::description
{
inline constexpr const char* name = "Vorl";
inline constexpr const char* text = "A guitar compressor on one knob, from clean squeeze to wrecked.";
inline constexpr const char* manufacturer = "Tamberlow";
inline constexpr const char* version = "0.1.2";
inline constexpr std::uint32_t versionCode = 0x000102;
inline constexpr const char* manufacturerCode = "Tmbr";
inline constexpr const char* productCode = "Vorl";
inline constexpr int aaxCategoryDynamics = 2;
inline constexpr const char* aaxPageTableFile = "VorlPageTables.xml";
inline constexpr const char* aaxIdentifier = "com.tamberlow.vorl";
inline constexpr const char* aaxModuleName = "Vorl.aaxplugin";
inline constexpr int latencySamples = 47;

// A four-character code as the 32-bit value hosts compare: first letter most significant.
constexpr std::uint32_t fourCharCode (const char* code) noexcept
{
    return (std::uint32_t (std::uint8_t (code[0])) << 24) | (std::uint32_t (std::uint8_t (code[1])) << 16)
         | (std::uint32_t (std::uint8_t (code[2])) << 8) | std::uint32_t (std::uint8_t (code[3]));
}
} // namespace vorl::description
