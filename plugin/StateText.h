#pragma once

namespace vorl
{
// Whether a saved state's bytes may be handed to the framework's XML reader. Four kinds of text
// send the framework's readers astray: text that stops inside a multi-byte character (the XML
// reader steps over the end and reads past the buffer), malformed UTF-8 such as overlong forms
// (its string copy miscounts and runs past its buffer), a processing instruction followed by
// text inside an element (the XML reader loops for ever) and a number whose exponent has more
// digits than any double's (its number reader overflows an int). None can be a state of ours,
// which is the declaration and plain elements with plain numbers, so such a state is refused.
// Bytes that are not the framework's binary wrapper are left for the framework to refuse.
bool isSafeStateText (const void* data, int sizeInBytes);
} // namespace vorl
