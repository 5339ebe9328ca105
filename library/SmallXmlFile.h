#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Reading the library's small XML files (user settings, MIDI mappings) from disk defensively:
    the file's size is capped, the document is parsed from its text so that a DOCTYPE cannot make
    the parser open other files, and documents nested deeper than any of ours are refused before
    the parser's recursion could run out of stack. Any thread.
*/
namespace SmallXmlFile
{
/** Deeper nesting than this is not one of our files. */
constexpr int maxNestingDepth = 64;

/** The file's document element, or nullptr when the file is missing, larger than maxBytes,
    nested too deeply or not XML. */
std::unique_ptr<juce::XmlElement> read (const juce::File& file, juce::int64 maxBytes);

/** Whether the text's elements nest deeper than maxNestingDepth. A rough count that may take
    markup inside comments for elements, which only makes it stricter. */
bool nestsTooDeeply (const juce::String& text);
} // namespace SmallXmlFile
