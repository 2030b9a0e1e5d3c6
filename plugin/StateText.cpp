/*
 * Screens saved state bytes before the XML parser sees them. isSafeStateText unwraps the
 * framework's binary form, a four-byte marker and a four-byte length ahead of the text, checks the
 * encoding with isStrictUtf8, and only then decodes the text to look for processing instructions
 * and long exponents.
 */
#include "StateText.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace vorl
{
namespace
{
// UTF-8 as RFC 3629 has it, up to the first zero: no overlong forms, surrogates or code points
// beyond U+10FFFF, no sequence cut short.
bool isStrictUtf8 (const unsigned char* text, int size) noexcept
{
    for (auto i = 0; i < size;)
    {
        const auto lead = text[i];
        if (lead == 0)
            return true;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        auto length = 0;
        unsigned char low = 0x80, high = 0xbf;   // bounds of the second byte
        if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            length = 3;
            // The second byte's range shuts out what the lead byte alone lets through: E0 80 is
            // overlong, ED A0 starts a surrogate, F4 90 lies beyond U+10FFFF.
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            length = 4;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        // The length test comes first, as it keeps the reads of the following bytes inside the
        // text.
        if (i + length > size || text[i + 1] < low || text[i + 1] > high)
            return false;
        for (auto k = 2; k < length; ++k)
            if (text[i + k] < 0x80 || text[i + k] > 0xbf)
                return false;
        i += length;
    }
    return true;
}
} // namespace

bool isSafeStateText (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;
    if (data == nullptr || sizeInBytes <= 8)
        return true;
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magicXmlNumber)
        return true;
    // The stored length is not taken at its word: 108 bytes that claim 500 of text are checked for
    // 100.
    const auto length = std::min (sizeInBytes - 8, static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4)));
    if (length <= 0)
        return true;
    if (! isStrictUtf8 (reinterpret_cast<const unsigned char*> (bytes + 8), length))
        return false;

    const auto text = juce::String::fromUTF8 (bytes + 8, length).trimStart();
    // One leading declaration is allowed and cut off, so any "<?" left is a processing
    // instruction.
    const auto body = text.startsWith ("<?xml") ? text.fromFirstOccurrenceOf ("?>", false, false) : text;
    if (body.contains ("<?"))
        return false;

    // Each letter e is tried as an exponent, wherever it stands: "1e-1234" passes, "1e-12345" is
    // refused at its fifth digit.
    for (auto p = body.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (*p != 'e' && *p != 'E')
            continue;
        auto digits = p + 1;
        if (*digits == '+' || *digits == '-')
            ++digits;
        auto count = 0;
        while (digits.isDigit() && count < 5)
        {
            ++digits;
            ++count;
        }
        if (count == 5)
            return false;
    }
    return true;
}
} // namespace vorl
