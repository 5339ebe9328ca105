#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Reading and writing the XML documents of the library (kits, beats, the embedded dice pool
    and step fills).

    Readers are lenient but never trust a file: a document that is too large, nested too
    deeply, not a well-formed element tree (the framework's parser loops for ever on some
    malformed input) or that declares a DTD (whose entities could expand without bound) is
    treated as unreadable before the parser sees it. Integers read the way atoi reads text
    without overflowing, and a number that is not finite counts as missing. Writers use the
    framework's default text format and replace the file only once the whole new text is on
    disk. Any thread.
*/
namespace LibraryXml
{
/** Documents above this size are not library files. */
constexpr juce::int64 maxDocumentBytes = 16 * 1024 * 1024;

/** Deeper element nesting than this is not a library file (a beat needs six levels). */
constexpr int maxNestingDepth = 64;

/** The root element of the file, or nullptr when it is missing, unreadable or refused. */
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

/** The same for a document held in memory. */
std::unique_ptr<juce::XmlElement> parseText (const juce::String& text);

/** True when the text is a well-formed element tree (quoted attributes, no '<' in text or
    values, processing instructions only before the root, no DTD) nesting at most
    maxNestingDepth deep. Anything else is refused before the framework's parser sees it. */
bool isSafeToParse (const juce::String& text);

/** The same check with another nesting limit. With allowPlainDoctype, a document type
    declaration without an internal subset (so without entity definitions) may follow the XML
    declaration, as drawing programs write one into SVG files. */
bool isWellFormed (const juce::String& text, int maxDepth, bool allowPlainDoctype);

/** Writes the element as a complete document through a temporary file that then replaces the
    target, so a failed write leaves an existing file as it was. False on any failure. */
bool writeFile (const juce::XmlElement& element, const juce::File& file);

/** The attribute read like atoi: leading blanks, a sign, then digits; text that is no number
    gives 0, values beyond the int range saturate. A missing attribute gives defaultValue. */
int readInt (const juce::XmlElement& element, juce::StringRef attribute, int defaultValue);

/** The attribute as a double (juce::String::getDoubleValue); a missing attribute or one whose
    value is not finite gives defaultValue. */
double readDouble (const juce::XmlElement& element, juce::StringRef attribute, double defaultValue);

/** True when the attribute is present and reads as a finite number. */
bool hasFiniteDouble (const juce::XmlElement& element, juce::StringRef attribute);

/** The first child whose tag equals name ignoring case, or nullptr. */
juce::XmlElement* firstChildIgnoringCase (const juce::XmlElement& parent, const juce::String& name);
} // namespace LibraryXml
