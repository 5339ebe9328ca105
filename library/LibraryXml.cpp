#include "library/LibraryXml.h"

#include <cmath>
#include <limits>
#include <string_view>

namespace
{
/** The position just past the terminator at or after from, or the end. */
size_t skipPast (std::string_view text, size_t from, std::string_view terminator)
{
    const auto at = text.find (terminator, from);
    return at == std::string_view::npos ? text.size() : at + terminator.size();
}

bool startsWithAt (std::string_view text, size_t at, std::string_view prefix)
{
    return text.compare (at, prefix.size(), prefix) == 0;
}
} // namespace

namespace LibraryXml
{
bool isSafeToParse (const juce::String& text)
{
    // A rough lexer over the UTF-8 bytes (all markup is ASCII) is enough: it only has to find
    // the nesting depth of well-formed documents and refuse anything it cannot follow.
    const std::string_view doc (text.toRawUTF8(), text.getNumBytesAsUTF8());
    int depth = 0;
    size_t i = 0;

    while ((i = doc.find ('<', i)) != std::string_view::npos)
    {
        if (startsWithAt (doc, i, "<!--"))
        {
            i = skipPast (doc, i + 4, "-->");
        }
        else if (startsWithAt (doc, i, "<![CDATA["))
        {
            i = skipPast (doc, i + 9, "]]>");
        }
        else if (startsWithAt (doc, i, "<!"))
        {
            return false; // DOCTYPE, ENTITY and the like
        }
        else if (startsWithAt (doc, i, "<?"))
        {
            i = skipPast (doc, i + 2, "?>");
        }
        else if (startsWithAt (doc, i, "</"))
        {
            --depth;
            ++i;
        }
        else
        {
            // An opening tag: its end is the first '>' outside a quoted attribute value.
            char quote = 0;
            size_t j = i + 1;

            for (; j < doc.size(); ++j)
            {
                const auto c = doc[j];

                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '>')
                {
                    break;
                }
            }

            if (j >= doc.size())
                return true; // unterminated: the parser refuses it without going deeper

            if (doc[j - 1] != '/' && ++depth > maxNestingDepth)
                return false;

            i = j + 1;
        }
    }

    return true;
}

std::unique_ptr<juce::XmlElement> parseText (const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > (size_t) maxDocumentBytes || ! isSafeToParse (text))
        return {};

    return juce::XmlDocument (text).getDocumentElement();
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > maxDocumentBytes)
        return {};

    return parseText (file.loadFileAsString());
}

bool writeFile (const juce::XmlElement& element, const juce::File& file)
{
    // The framework writes a temporary file beside the target, checks the stream and only then
    // moves it over the target.
    return element.writeTo (file, {});
}

int readInt (const juce::XmlElement& element, juce::StringRef attribute, int defaultValue)
{
    if (! element.hasAttribute (attribute))
        return defaultValue;

    auto p = element.getStringAttribute (attribute).getCharPointer();

    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    bool negative = false;

    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    juce::int64 value = 0;
    constexpr auto limit = (juce::int64) std::numeric_limits<int>::max() + 1;

    while (*p >= '0' && *p <= '9')
    {
        value = juce::jmin (limit, value * 10 + (juce::int64) (p.getAndAdvance() - '0'));
    }

    value = negative ? -value : value;
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(), value);
}

double readDouble (const juce::XmlElement& element, juce::StringRef attribute, double defaultValue)
{
    if (! element.hasAttribute (attribute))
        return defaultValue;

    const auto value = element.getStringAttribute (attribute).getDoubleValue();
    return std::isfinite (value) ? value : defaultValue;
}

bool hasFiniteDouble (const juce::XmlElement& element, juce::StringRef attribute)
{
    return element.hasAttribute (attribute)
        && std::isfinite (element.getStringAttribute (attribute).getDoubleValue());
}

juce::XmlElement* firstChildIgnoringCase (const juce::XmlElement& parent, const juce::String& name)
{
    // hasTagName would do the same but asserts on a difference of case, which files may have.
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (name))
            return child;

    return nullptr;
}
} // namespace LibraryXml
