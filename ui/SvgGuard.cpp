#include "ui/SvgGuard.h"

#include "library/LibraryXml.h"
#include "ui/AssetImageDecoder.h"

#include <cmath>
#include <cstdlib>
#include <strings.h>
#include <unordered_map>
#include <vector>

namespace
{
bool isAcceptableEmbeddedImage (const juce::String& link)
{
    if (! link.startsWith ("data:"))
        return false;

    const auto comma = link.indexOfChar (',');
    if (comma < 0)
        return false;

    juce::MemoryOutputStream bytes;
    if (! juce::Base64::convertFromBase64 (bytes, link.substring (comma + 1).removeCharacters ("\t\n\r ")))
        return false;

    return decodeAssetImage (bytes.getData(), bytes.getDataSize()).isValid();
}

void removeUnsafeImages (juce::XmlElement& parent)
{
    for (auto* child = parent.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();

        if (child->hasTagNameIgnoringNamespace ("image")
            && ! isAcceptableEmbeddedImage (child->getStringAttribute ("xlink:href")))
            parent.removeChildElement (child, true);
        else
            removeUnsafeImages (*child);

        child = next;
    }
}

bool isLetter (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/** True when every number in the text is finite and of a size a drawing can use: the path and
    transform code asserts on infinite or undefined coordinates, which huge values produce. */
bool hasOnlyDrawableNumbers (const juce::String& text)
{
    const std::string value = text.toStdString();
    const auto* begin = value.c_str();
    const auto* end = begin + value.size();

    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };

    for (const auto* p = begin; p < end;)
    {
        const auto c = *p;
        const auto next = p + 1 < end ? p[1] : '\0';

        // Hexadecimal colours and references ("#3e4050", "url(#grad1e9)") hold no numbers.
        if (c == '#')
        {
            for (++p; p < end && (isLetter (*p) || isDigit (*p) || *p == '-' || *p == '_'); ++p) {}
            continue;
        }

        if (isDigit (c) || ((c == '.' || c == '-' || c == '+') && (isDigit (next) || next == '.' || isLetter (next))))
        {
            char* numberEnd = nullptr;
            const auto number = std::strtod (p, &numberEnd);

            if (numberEnd != p)
            {
                if (! std::isfinite (number) || std::abs (number) > 1.0e7)
                    return false;

                p = numberEnd;
                continue;
            }
        }

        // Words the framework reads as numbers.
        if (isLetter (c))
        {
            const auto* word = p;
            while (p < end && isLetter (*p))
                ++p;

            const auto length = (size_t) (p - word);
            if ((length == 3 && (strncasecmp (word, "inf", 3) == 0 || strncasecmp (word, "nan", 3) == 0))
                || (length == 8 && strncasecmp (word, "infinity", 8) == 0))
                return false;

            continue;
        }

        ++p;
    }

    return true;
}

bool areNumbersDrawable (const juce::XmlElement& element)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto name = element.getAttributeName (i);

        // Names and links are no geometry (an embedded picture is checked on its own).
        if (name == "id" || name == "class" || name == "href" || name == "xlink:href")
            continue;

        if (! hasOnlyDrawableNumbers (element.getAttributeValue (i)))
            return false;
    }

    return true;
}

void collectElements (juce::XmlElement& element, std::vector<juce::XmlElement*>& out)
{
    out.push_back (&element);

    for (auto* child : element.getChildIterator())
        collectElements (*child, out);
}

/** The ids an element refers to: its href and every url(#id) in its attribute values. */
juce::StringArray referencesOf (const juce::XmlElement& element)
{
    juce::StringArray ids;

    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto name = element.getAttributeName (i);
        const auto value = element.getAttributeValue (i);

        if ((name == "xlink:href" || name == "href") && value.startsWithChar ('#'))
            ids.add (value.substring (1).trim());

        for (int start = value.indexOf ("url("); start >= 0; start = value.indexOf (start + 4, "url("))
        {
            const auto inside = value.substring (start + 4).upToFirstOccurrenceOf (")", false, false);
            const auto id = inside.fromFirstOccurrenceOf ("#", false, false).trim();

            if (id.isNotEmpty())
                ids.add (id);
        }
    }

    return ids;
}
} // namespace

namespace SvgGuard
{
bool isTextSafeToParse (const juce::String& text)
{
    // The library documents' well-formedness check: the framework's parser loops for ever on
    // some malformed text (a processing instruction before text inside an element) and
    // recurses once per level. A plain document type, as drawing programs write, may stay.
    return text.getNumBytesAsUTF8() <= maxTextBytes && LibraryXml::isWellFormed (text, maxNesting, true);
}

bool makeSafeToConvert (juce::XmlElement& document)
{
    removeUnsafeImages (document);

    std::vector<juce::XmlElement*> all;
    collectElements (document, all);

    std::unordered_map<juce::XmlElement*, int> indexOf;
    std::unordered_map<juce::String, int> byId;

    for (int i = 0; i < (int) all.size(); ++i)
    {
        indexOf[all[(size_t) i]] = i;
        const auto id = all[(size_t) i]->getStringAttribute ("id");

        if (id.isNotEmpty() && byId.find (id) == byId.end())
            byId[id] = i;
    }

    // The converter walks children and follows references: both are edges of one graph, which
    // must be free of loops and not too deep.
    std::vector<std::vector<int>> edges (all.size());
    int referenceCount = 0;

    for (size_t i = 0; i < all.size(); ++i)
    {
        if (! areNumbersDrawable (*all[i]))
            return false;

        for (auto* child : all[i]->getChildIterator())
            edges[i].push_back (indexOf[child]);

        for (const auto& id : referencesOf (*all[i]))
        {
            if (++referenceCount > maxReferences)
                return false;

            const auto target = byId.find (id);
            if (target != byId.end())
                edges[i].push_back (target->second);
        }
    }

    enum : char { unvisited, open, done };
    std::vector<char> state (all.size(), unvisited);
    std::vector<int> longest (all.size(), 0);
    std::vector<std::pair<int, size_t>> stack;

    for (int start = 0; start < (int) all.size(); ++start)
    {
        if (state[(size_t) start] != unvisited)
            continue;

        stack.push_back ({ start, 0 });
        state[(size_t) start] = open;

        while (! stack.empty())
        {
            auto& [node, next] = stack.back();
            const auto& out = edges[(size_t) node];

            if (next < out.size())
            {
                const auto successor = out[next++];

                if (state[(size_t) successor] == open)
                    return false;

                if (state[(size_t) successor] == unvisited)
                {
                    state[(size_t) successor] = open;
                    stack.push_back ({ successor, 0 });
                }

                continue;
            }

            int length = 1;
            for (const auto successor : out)
                length = juce::jmax (length, longest[(size_t) successor] + 1);

            if (length > maxNesting * 2)
                return false;

            longest[(size_t) node] = length;
            state[(size_t) node] = done;
            stack.pop_back();
        }
    }

    return true;
}
} // namespace SvgGuard
