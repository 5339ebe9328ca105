#pragma once

#include <juce_core/juce_core.h>

/** Keeps hostile or broken SVG files away from the framework's XML and SVG parsers, which
    recurse once per nesting level and per followed reference, expand DTD entities and read any
    picture file an "image" element names. A design SVG needs none of that. Safe on any thread. */
namespace SvgGuard
{
/** Largest SVG text accepted, in bytes. */
constexpr size_t maxTextBytes = 8 * 1024 * 1024;

/** Deepest element nesting accepted. */
constexpr int maxNesting = 200;

/** Most references (href and url(#...)) one document may hold. */
constexpr int maxReferences = 4096;

/** True when the text may go to the XML parser: not too large, a well-formed element tree by
    the same check as the library's documents (LibraryXml::isWellFormed), no document type with
    an internal subset (so no entity definitions) and no deeper nesting than maxNesting. */
bool isTextSafeToParse (const juce::String& text);

/** Prepares a parsed document for conversion into drawables: removes every "image" element
    except embedded PNG data that decodes to a picture of a sane size. Returns false when the document's
    references form a loop, chain deeper than maxNesting or are too many, or when an attribute
    holds a number that is not finite or beyond +-1e7: such a document must not be converted. */
bool makeSafeToConvert (juce::XmlElement& document);
} // namespace SvgGuard
