#include "StateText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vorl
{
namespace
{
bool isSpace (unsigned char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit (unsigned char c) noexcept
{
    return c >= '0' && c <= '9';
}

// The length of the UTF-8 character at text[i] as RFC 3629 has it (no overlong forms,
// surrogates or code points beyond U+10FFFF, no sequence cut short), or 0 when it is none.
int utf8Length (const unsigned char* text, int i, int size) noexcept
{
    const auto lead = text[i];
    if (lead < 0x80)
        return 1;

    auto length = 0;
    unsigned char low = 0x80, high = 0xbf;   // bounds of the second byte
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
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
        return 0;

    if (i + length > size || text[i + 1] < low || text[i + 1] > high)
        return 0;
    for (auto k = 2; k < length; ++k)
        if (text[i + k] < 0x80 || text[i + k] > 0xbf)
            return 0;
    return length;
}

// An exponent of five digits or more after the 'e' at text[i] (a sign allowed between).
bool isLongExponent (const unsigned char* text, int i, int size) noexcept
{
    auto k = i + 1;
    if (k < size && (text[k] == '+' || text[k] == '-'))
        ++k;
    auto digits = 0;
    while (k < size && isDigit (text[k]) && digits < 5)
    {
        ++k;
        ++digits;
    }
    return digits == 5;
}

// A character reference at text[i] ("&#" and digits, or "&#x" and hex digits, then ';') that
// names a character: the framework's reader steps over whatever ends a hexadecimal one, the
// text's end included, and takes any character for a decimal digit.
bool isCharacterReference (const unsigned char* text, int i, int size) noexcept
{
    auto k = i + 2;
    const auto hex = k < size && (text[k] == 'x' || text[k] == 'X');
    if (hex)
        ++k;
    std::uint32_t code = 0;
    auto digits = 0;
    for (; k < size && digits < 9; ++k, ++digits)
    {
        const auto c = text[k];
        const auto value = isDigit (c) ? c - '0'
                         : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                         : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                         : -1;
        if (value < 0)
            break;
        code = code * (hex ? 16u : 10u) + static_cast<std::uint32_t> (value);
    }
    return digits > 0 && digits < 9 && k < size && text[k] == ';' && code > 0 && code <= 0x10ffff
           && (code < 0xd800 || code > 0xdfff);
}

// A reference at text[i], as the framework writes them: one of the five named ones (its reader
// takes their names in any case) or a character reference. Any other name the reader hands back
// as text, and a name that starts with '<' it parses as elements of their own.
bool isReference (const unsigned char* text, int i, int size) noexcept
{
    if (i + 1 < size && text[i + 1] == '#')
        return isCharacterReference (text, i, size);
    for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
    {
        const auto length = static_cast<int> (std::strlen (name));
        auto k = 0;
        while (k < length && i + 1 + k < size
               && std::tolower (static_cast<int> (text[i + 1 + k])) == static_cast<unsigned char> (name[k]))
            ++k;
        if (k == length)
            return true;
    }
    return false;
}

// The text up to its first zero, in one pass. The depth counts an element at every '<' that
// does not close one and lets "</" and "/>" close one. It never falls below the reader's depth:
// every '<' is seen outside tags and quotes (the only other places the reader could take one are
// refused), and a tag counted open is closed only where the reader closes it too.
bool isSafeText (const unsigned char* text, int size) noexcept
{
    enum class Place { content, tag, quoted };
    auto place = Place::content;
    unsigned char quote = 0;
    auto depth = 0;

    auto i = 0;
    while (i < size && isSpace (text[i]))
        ++i;
    // The declaration the framework writes first is the one place a "<?" may stand.
    constexpr char declaration[] = "<?xml";
    if (size - i >= 5 && std::equal (declaration, declaration + 5, text + i))
    {
        for (i += 5; i < size && text[i] != 0;)
        {
            if (text[i] == '?' && i + 1 < size && text[i + 1] == '>')
                break;
            const auto length = utf8Length (text, i, size);
            if (length == 0)
                return false;
            i += length;
        }
        if (i >= size || text[i] == 0)
            return true;   // a declaration without an end: the reader refuses it
        i += 2;
    }

    while (i < size)
    {
        const auto c = text[i];
        if (c == 0)
            return true;
        if (c >= 0x80)
        {
            const auto length = utf8Length (text, i, size);
            if (length == 0)
                return false;
            i += length;
            continue;
        }

        const auto next = i + 1 < size ? text[i + 1] : 0;
        if ((c == 'e' || c == 'E') && isLongExponent (text, i, size))
            return false;
        if (c == '&' && ! isReference (text, i, size))
            return false;

        switch (place)
        {
            case Place::content:
                if (c == '<')
                {
                    if (next == '!' || next == '?')
                        return false;
                    if (next == '/')
                        depth = std::max (0, depth - 1);
                    else if (++depth > maxStateDepth)
                        return false;
                    else
                        place = Place::tag;
                }
                break;
            case Place::tag:
                if (c == '<')
                    return false;
                if (c == '"' || c == '\'')
                {
                    quote = c;
                    place = Place::quoted;
                }
                else if (c == '/' && next == '>')
                {
                    depth = std::max (0, depth - 1);
                    place = Place::content;
                    ++i;
                }
                else if (c == '>')
                    place = Place::content;
                break;
            case Place::quoted:
                if (c == '<' || c == '>')
                    return false;
                if (c == quote)
                    place = Place::tag;
                break;
        }
        ++i;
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
    const auto declared = juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto length = static_cast<int> (std::min (static_cast<juce::uint32> (sizeInBytes - 8), declared));
    if (length <= 0)
        return true;
    if (length > maxStateTextBytes)
        return false;
    return isSafeText (reinterpret_cast<const unsigned char*> (bytes + 8), length);
}

std::optional<double> numberIn (const juce::String& text)
{
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();
    const auto skipDigits = [&p] {
        auto count = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            ++count;
        return count;
    };
    if (*p == '+' || *p == '-')
        ++p;
    auto digits = skipDigits();
    if (*p == '.')
    {
        ++p;
        digits += skipDigits();
    }
    if (digits == 0)
        return std::nullopt;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (skipDigits() == 0)
            return std::nullopt;
    }
    if (! p.isEmpty())
        return std::nullopt;

    // The framework's own reading, as a restore has always read these numbers.
    const auto value = trimmed.getDoubleValue();
    if (! std::isfinite (value))
        return std::nullopt;
    return value;
}
} // namespace vorl
