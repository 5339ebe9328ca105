#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The walk through a library folder that listing and lookups share.

    Symbolic links are followed (a library may gather folders kept elsewhere), but every folder
    is entered once per walk, recognised by its canonical path with every link resolved: the
    framework's own cycle check compares link targets as written, so two chains of links (a link
    to a link to the folder) would make it branch until the system's link limit, and one chain
    would list the same files many times over. File system only, no state; any thread.
*/
namespace LibraryWalk
{
/** Calls visit with every file below the folder whose name matches the wildcard (case-sensitive
    where file names are), depth first in the order the directory iterator yields entries,
    hidden files included. The file is named by the path it was reached through. The walk stops
    when visit returns false. */
void forEachFile (const juce::File& folder, const juce::String& wildcard,
                  const std::function<bool (const juce::File&)>& visit);
} // namespace LibraryWalk
