#pragma once

#include <juce_core/juce_core.h>

/** How a file in a library folder (Kits, Beats, Mappings) and its library name map onto each
    other. A library name is the file's path relative to its library folder without the
    extension, with "/" between folders ("Rock/Dry Kit" for Kits/Rock/Dry Kit.kit).

    Names may come from outside (a host's saved state, a beat naming its kit, a name typed into
    a save dialog): nothing here ever answers with a file outside the library folder. Everything
    works on the file system only and keeps no state; any thread.
*/
namespace LibraryNames
{
/** The extensions of the three library kinds, with their dot. */
inline constexpr const char* kitExtension = ".kit";
inline constexpr const char* beatExtension = ".beat";
inline constexpr const char* mappingExtension = ".mapping";

/** The file's path relative to the folder with extensionLength characters dropped from its end
    (counted, not searched) and "\" turned into "/". */
juce::String nameOfFile (const juce::File& file, const juce::File& folder, int extensionLength);

/** The file a library name stands for: the direct path name + extension when that is a file
    inside the folder, else the first file met below the folder whose name without extension
    is the name's last component exactly, else an empty File. extension has its dot (".kit"). */
juce::File findFile (const juce::File& folder, const juce::String& name, const juce::String& extension);

/** Where saving under a name typed by the user writes, and the library name it gets. */
struct SaveTarget
{
    juce::File file;          ///< empty when the name cannot be saved
    juce::String libraryName; ///< folder part + legal leaf, e.g. "User Kits/My Kit"
    juce::String leafName;    ///< the legal file name without folder and extension
};

/** Splits the name at its last "/" into a folder part and a leaf; a name without "/" goes into
    defaultFolder (with its trailing "/"). The leaf is made a legal file name; each folder of
    the folder part too, and folders that are empty or only dots after that are dropped, so the
    file always lies inside the library folder. An empty legal leaf gives an empty target. */
SaveTarget resolveSaveTarget (const juce::File& folder, const juce::String& name,
                              const juce::String& defaultFolder, const juce::String& extension);
} // namespace LibraryNames

/** Index in the list of the library name of the file, or -1 (also for an empty or missing
    file). The editor steps through the kit or beat list from the current kitFile or beatFile
    with it. */
int indexOfContentFile (const juce::StringArray& names, const juce::File& file, const juce::File& folder,
                        int extensionLength);
