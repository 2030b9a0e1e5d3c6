#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vorl
{
// Bounds of a state's text in the framework's binary wrapper, far above any state of ours (about
// 150 bytes, two levels: the root and the parameter). Within them the framework's XML reader
// takes well under a millisecond and a few hundred kilobytes, and its recursion stays shallow on
// any host thread's stack.
inline constexpr int maxStateTextBytes = 64 * 1024;
inline constexpr int maxStateDepth = 32;

// Whether a saved state's bytes may be handed to the framework's XML reader, judged in one pass
// over the text. Refused: text longer than maxStateTextBytes or nested deeper than maxStateDepth
// (the reader recurses once per level and runs out of stack), and the kinds of text that send the
// framework's readers astray: text that stops inside a multi-byte character (the XML reader steps
// over the end and reads past the buffer), malformed UTF-8 such as overlong forms (its string copy
// miscounts and runs past its buffer), a processing instruction inside an element (the XML reader
// loops for ever), a number whose exponent has more digits than any double's (its number
// reader overflows an int), a character reference that is cut short or names no character
// (the reader steps over the text's end) and any other reference than the five named ones
// (the reader parses an unknown name as elements, the text's end aside). Comments, CDATA and document types are refused too, and so is a '<'
// or '>' inside a tag's quoted value: the framework writes none of them, and without them the
// depth counted here is never below the depth the reader reaches. None can be a state of ours,
// which is the declaration and plain elements with plain numbers. Bytes that are not the
// framework's binary wrapper are left for the framework to refuse.
bool isSafeStateText (const void* data, int sizeInBytes);

// The number in a saved attribute: a plain decimal (a sign, digits with an optional point, an
// optional exponent), finite, with nothing else but spaces around it. Anything else, "nan",
// "inf", "loud", "-21,5", "1e999" or an empty text among them, is no number.
std::optional<double> numberIn (const juce::String& text);
} // namespace vorl
