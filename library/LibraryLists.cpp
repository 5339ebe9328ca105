/*
 * Lists a library folder's files as library names, walking sub-folders through LibraryWalk, then
 * sorts them in the chosen order.
 */
#include "library/LibraryLists.h"

#include "library/LibraryNames.h"
#include "library/LibraryWalk.h"
#include "library/NaturalCompare.h"

#include <algorithm>

namespace LibraryLists
{
juce::StringArray list (const juce::File& folder, const juce::String& extension, Order order)
{
    if (! folder.isDirectory())
    {
        // Creating the folder is attempted, and the list is empty without walking it.
        folder.createDirectory();
        return {};
    }

    juce::StringArray names;

    LibraryWalk::forEachFile (folder, "*" + extension, [&] (const juce::File& file)
    {
        names.add (LibraryNames::nameOfFile (file, folder, extension.length()));
        // Returning true keeps the walk going, so every matching file is listed.
        return true;
    });

    if (order == Order::natural)
        std::sort (names.begin(), names.end(), [] (const juce::String& a, const juce::String& b)
                   { return compareNaturalIgnoreCase (a, b) < 0; });
    else
        names.sort (true);

    return names;
}
} // namespace LibraryLists
