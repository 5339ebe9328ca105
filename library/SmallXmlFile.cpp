#include "library/SmallXmlFile.h"

#include "library/LibraryXml.h"

namespace SmallXmlFile
{
std::unique_ptr<juce::XmlElement> read (const juce::File& file, juce::int64 maxBytes)
{
    if (file == juce::File() || ! file.existsAsFile() || file.getSize() > maxBytes)
        return nullptr;

    const auto text = file.loadFileAsString();

    // The framework's parser recurses once per level and never returns on some malformed text
    // (a processing instruction followed by text inside an element, a stray '&' or quote):
    // only well-formed trees of a sane depth go in.
    if (! LibraryXml::isSafeToParse (text))
        return nullptr;

    return juce::parseXML (text);
}
} // namespace SmallXmlFile
