#include "library/SmallXmlFile.h"

#include "library/LibraryXml.h"

namespace SmallXmlFile
{
bool nestsTooDeeply (const juce::String& text)
{
    int depth = 0;
    auto p = text.getCharPointer();

    for (auto c = p.getAndAdvance(); c != 0; c = p.getAndAdvance())
    {
        const auto next = *p;

        if (c == '<' && next == '/')
            --depth;
        else if (c == '<' && next != '!' && next != '?')
            ++depth;
        else if (c == '/' && next == '>')
            --depth;

        if (depth > maxNestingDepth)
            return true;
    }

    return false;
}

std::unique_ptr<juce::XmlElement> read (const juce::File& file, juce::int64 maxBytes)
{
    if (file == juce::File() || ! file.existsAsFile() || file.getSize() > maxBytes)
        return nullptr;

    const auto text = file.loadFileAsString();

    // The framework's parser never returns on some malformed text (a processing instruction
    // followed by text inside an element, a stray '&' or quote): only well-formed trees go in.
    if (nestsTooDeeply (text) || ! LibraryXml::isSafeToParse (text))
        return nullptr;

    return juce::parseXML (text);
}
} // namespace SmallXmlFile
