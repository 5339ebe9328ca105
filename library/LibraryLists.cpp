#include "library/LibraryLists.h"

#include "library/LibraryNames.h"
#include "library/NaturalCompare.h"

#include <algorithm>

namespace LibraryLists
{
juce::StringArray list (const juce::File& folder, const juce::String& extension, Order order)
{
    if (! folder.isDirectory())
    {
        folder.createDirectory();
        return {};
    }

    juce::StringArray names;

    // Symbolic links that lead back up the tree are not followed, so a loop cannot hang the walk.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*" + extension, juce::File::findFiles,
                                                            juce::File::FollowSymlinks::noCycles))
        names.add (LibraryNames::nameOfFile (entry.getFile(), folder, extension.length()));

    if (order == Order::natural)
        std::sort (names.begin(), names.end(), [] (const juce::String& a, const juce::String& b)
                   { return compareNaturalIgnoreCase (a, b) < 0; });
    else
        names.sort (true);

    return names;
}
} // namespace LibraryLists
