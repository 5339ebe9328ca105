#pragma once

#include <juce_core/juce_core.h>

/** The listings of the library folders that the content menus and browse buttons show. Kits
    and beats sort with compareNaturalIgnoreCase, mappings in plain case-insensitive order.
    File system only, no state; message thread in practice, safe on any. */
namespace LibraryLists
{
enum class Order
{
    natural,        ///< compareNaturalIgnoreCase ("Kit 2" before "Kit 10")
    caseInsensitive ///< juce::StringArray::sort (true)
};

/** The library names of every file below the folder matching "*" + extension (sub-folders of
    any depth, hidden files included), sorted. A missing folder is created (a failure is
    ignored) and gives an empty list. */
juce::StringArray list (const juce::File& folder, const juce::String& extension, Order order);
} // namespace LibraryLists
