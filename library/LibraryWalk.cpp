#include "library/LibraryWalk.h"

#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{
/** The folder's path with every link and "." or ".." resolved; empty when it cannot be had. */
std::string canonicalPathOf (const juce::File& folder)
{
    std::error_code error;
    const auto path = std::filesystem::canonical (std::filesystem::path (folder.getFullPathName().toStdString()), error);
    return error ? std::string() : path.string();
}
} // namespace

namespace LibraryWalk
{
void forEachFile (const juce::File& folder, const juce::String& wildcard,
                  const std::function<bool (const juce::File&)>& visit)
{
    std::unordered_set<std::string> entered;
    std::vector<juce::RangedDirectoryIterator> open;
    const auto ignoreCase = ! juce::File::areFileNamesCaseSensitive();

    const auto enter = [&] (const juce::File& directory)
    {
        const auto canonical = canonicalPathOf (directory);

        if (! canonical.empty() && entered.insert (canonical).second)
            open.emplace_back (directory, false, "*", juce::File::findFilesAndDirectories);
    };

    enter (folder);

    // An explicit stack instead of recursion: folders may nest as deep as paths allow.
    while (! open.empty())
    {
        auto& current = open.back();

        if (current == juce::RangedDirectoryIterator())
        {
            open.pop_back();
            continue;
        }

        const auto entry = *current;
        ++current;

        const auto file = entry.getFile();

        if (entry.isDirectory())
            enter (file);
        else if (file.getFileName().matchesWildcard (wildcard, ignoreCase) && ! visit (file))
            return;
    }
}
} // namespace LibraryWalk
