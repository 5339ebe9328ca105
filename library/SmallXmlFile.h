#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Reading the library's small XML files (user settings, MIDI mappings) from disk defensively:
    the file's size is capped, and the text goes through the library documents' well-formedness
    check (LibraryXml::isSafeToParse: no DTD, nesting at most LibraryXml::maxNestingDepth) before
    the framework's parser sees it. Any thread.
*/
namespace SmallXmlFile
{
/** The file's document element, or nullptr when the file is missing, larger than maxBytes,
    nested too deeply or not well-formed XML. */
std::unique_ptr<juce::XmlElement> read (const juce::File& file, juce::int64 maxBytes);
} // namespace SmallXmlFile
