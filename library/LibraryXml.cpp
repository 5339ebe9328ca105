#include "library/LibraryXml.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace
{
/** A strict reader of XML structure over UTF-8 bytes (all markup is ASCII). It accepts only
    well-formed element structure, so that the framework's parser, which recurses once per
    level and loops for ever on some malformed input, only ever meets the documents it handles
    well: elements with quoted attributes, text without '<', comments and CDATA sections, and
    processing instructions only before the root element, ASCII names. */
class StructureCheck
{
public:
    StructureCheck (std::string_view textToCheck, bool allowPlainDoctype)
        : text (textToCheck), plainDoctypeAllowed (allowPlainDoctype)
    {
    }

    bool accepts (int maxDepth)
    {
        if (! skipProlog())
            return false;

        int depth = 0;

        for (;;)
        {
            if (pos >= text.size())
                return false; // the root element never closed

            if (text[pos] != '<')
            {
                if (text[pos] == '&' ? ! skipReference() : (++pos, false))
                    return false;

                continue;
            }

            if (startsWith ("<!--"))
            {
                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<![CDATA["))
            {
                if (! skipPast ("]]>"))
                    return false;
            }
            else if (startsWith ("</"))
            {
                pos += 2;

                if (! readName())
                    return false;

                skipWhitespace();

                if (! consume ('>'))
                    return false;

                if (--depth == 0)
                    return true; // the root element is complete; the parser stops here too
            }
            else
            {
                bool selfClosed = false;

                if (! readOpeningTag (selfClosed))
                    return false;

                if (selfClosed)
                {
                    if (depth == 0)
                        return true;
                }
                else if (++depth > maxDepth)
                {
                    return false;
                }
            }
        }
    }

private:
    std::string_view text;
    size_t pos = 0;
    bool plainDoctypeAllowed = false;

    bool startsWith (std::string_view prefix) const { return text.compare (pos, prefix.size(), prefix) == 0; }

    bool skipPast (std::string_view terminator)
    {
        const auto at = text.find (terminator, pos);

        if (at == std::string_view::npos)
            return false;

        pos = at + terminator.size();
        return true;
    }

    bool consume (char c)
    {
        if (pos < text.size() && text[pos] == c)
        {
            ++pos;
            return true;
        }

        return false;
    }

    static bool isWhitespace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // Names are plain ASCII XML names: the framework asserts on names that are not XML names.
    static bool isNameStartChar (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }

    static bool isNameChar (char c)
    {
        return isNameStartChar (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }

    size_t firstNonWhitespace() const
    {
        size_t i = 0;

        while (i < text.size() && isWhitespace (text[i]))
            ++i;

        return i;
    }

    void skipWhitespace()
    {
        while (pos < text.size() && isWhitespace (text[pos]))
            ++pos;
    }

    bool readName()
    {
        if (pos >= text.size() || ! isNameStartChar (text[pos]))
            return false;

        while (pos < text.size() && isNameChar (text[pos]))
            ++pos;

        // A name running on into other characters (non-ASCII ones) is not one the parser
        // would end at the same place.
        return pos >= text.size() || (unsigned char) text[pos] < 0x80;
    }

    bool skipProlog()
    {
        // The parser reads a document type only right after the XML declaration, up to the
        // first '>' (it counts '<' and '>' and ignores quotes).
        bool doctypeMayFollow = plainDoctypeAllowed;

        for (;;)
        {
            skipWhitespace();

            if (doctypeMayFollow && startsWith ("<!DOCTYPE"))
            {
                // Without an internal subset it defines no entities and is harmless.
                const auto end = text.find ('>', pos);

                if (end == std::string_view::npos
                    || text.substr (pos + 9, end - pos - 9).find_first_of ("[<") != std::string_view::npos)
                    return false;

                pos = end + 1;
                doctypeMayFollow = false;
                continue;
            }

            const bool isDeclaration = doctypeMayFollow && startsWith ("<?xml") && pos == firstNonWhitespace();
            doctypeMayFollow = isDeclaration;

            if (startsWith ("<?"))
            {
                if (! skipPast ("?>"))
                    return false;
            }
            else if (startsWith ("<!--"))
            {
                if (! skipPast ("-->"))
                    return false;
            }
            else
            {
                // The root element; a DTD (with entities that could expand without bound) or
                // anything else is refused.
                return startsWith ("<") && ! startsWith ("<!") && ! startsWith ("</");
            }
        }
    }

    bool readOpeningTag (bool& selfClosed)
    {
        ++pos; // '<'

        if (! readName())
            return false;

        for (;;)
        {
            const auto hadWhitespace = pos < text.size() && isWhitespace (text[pos]);
            skipWhitespace();

            if (consume ('>'))
                return true;

            if (startsWith ("/>"))
            {
                pos += 2;
                selfClosed = true;
                return true;
            }

            if (! hadWhitespace || ! readName())
                return false;

            skipWhitespace();

            if (! consume ('='))
                return false;

            skipWhitespace();

            if (pos >= text.size() || (text[pos] != '"' && text[pos] != '\''))
                return false;

            const auto quote = text[pos++];

            while (pos < text.size() && text[pos] != quote)
            {
                if (text[pos] == '<' || (text[pos] == '&' ? ! skipReference() : (++pos, false)))
                    return false;
            }

            if (! consume (quote))
                return false;
        }
    }

    /** A character reference the parser reads without surprises: one of the five named ones,
        or a decimal or hexadecimal one of a Unicode scalar value other than 0. */
    bool skipReference()
    {
        for (auto named : { "&amp;", "&quot;", "&apos;", "&lt;", "&gt;" })
        {
            if (startsWith (named))
            {
                pos += std::strlen (named);
                return true;
            }
        }

        if (! startsWith ("&#"))
            return false;

        pos += 2;
        const bool hex = consume ('x');
        juce::int64 value = 0;
        int digits = 0;

        for (; pos < text.size() && text[pos] != ';'; ++pos)
        {
            const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) text[pos])
                                   : (text[pos] >= '0' && text[pos] <= '9' ? text[pos] - '0' : -1);

            if (digit < 0 || ++digits > 8)
                return false;

            value = value * (hex ? 16 : 10) + digit;
        }

        if (digits == 0 || ! consume (';'))
            return false;

        return value > 0 && value <= 0x10ffff && (value < 0xd800 || value > 0xdfff);
    }
};
} // namespace

namespace LibraryXml
{
bool isSafeToParse (const juce::String& text)
{
    return isWellFormed (text, maxNestingDepth, false);
}

bool isWellFormed (const juce::String& text, int maxDepth, bool allowPlainDoctype)
{
    return StructureCheck ({ text.toRawUTF8(), text.getNumBytesAsUTF8() }, allowPlainDoctype).accepts (maxDepth);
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
