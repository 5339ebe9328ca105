#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Element-name tests that compare exactly. The framework's tag-name look-ups ignore case (and
    assert when only the case differs), which would let a file with "devsettings" pass for
    "DevSettings"; readers of files use these instead. Any thread. */
namespace ExactXml
{
inline bool hasTag (const juce::XmlElement& element, juce::StringRef name)
{
    return element.getTagName() == name;
}

/** The first child element with exactly this tag name, or nullptr. */
inline juce::XmlElement* firstChild (const juce::XmlElement& parent, juce::StringRef name)
{
    for (auto* child : parent.getChildIterator())
        if (hasTag (*child, name))
            return child;

    return nullptr;
}

/** Every child element with exactly this tag name, in document order. */
inline std::vector<juce::XmlElement*> children (const juce::XmlElement& parent, juce::StringRef name)
{
    std::vector<juce::XmlElement*> result;
    for (auto* child : parent.getChildIterator())
        if (hasTag (*child, name))
            result.push_back (child);

    return result;
}
} // namespace ExactXml
