/*
 * Maps between library names and the files behind them; a library name is a path relative to a
 * library folder, with '/' separators and no extension. findFile tries the exact relative path
 * first, then falls back to the first file below the folder whose base name equals the name's last
 * segment. resolveSaveTarget builds a legal path for saving and refuses any path that would leave
 * the folder.
 */
#include "library/LibraryNames.h"

#include "library/LibraryWalk.h"

namespace
{
bool isOnlyDots (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly (".");
}

/** The folder part of a typed name rebuilt from legal folder names, each followed by "/". */
juce::String legalFolderPart (const juce::String& folderPart)
{
    juce::StringArray folders;
    // Empty segments, from doubled or trailing slashes, are dropped by the isNotEmpty check below.
    folders.addTokens (folderPart, "/", {});

    juce::String result;

    for (const auto& folder : folders)
    {
        const auto legal = juce::File::createLegalFileName (folder);

        // A segment of only dots, such as '..', would climb out of its folder, so it is dropped.
        if (legal.isNotEmpty() && ! isOnlyDots (legal))
            result << legal << "/";
    }

    return result;
}
} // namespace

namespace LibraryNames
{
juce::String nameOfFile (const juce::File& file, const juce::File& folder, int extensionLength)
{
    const auto relative = file.getRelativePathFrom (folder);
    // The extension is removed by length alone, and backslashes become '/'; for example sub\Kit
    // 2.kit with length 4 gives sub/Kit 2.
    return relative.dropLastCharacters (juce::jmax (0, extensionLength)).replaceCharacter ('\\', '/');
}

juce::File findFile (const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    // A name with ".." or an absolute path would lead getChildFile out of the folder.
    const auto candidate = folder.getChildFile (name + extension);

    if (candidate.isAChildOf (folder) && candidate.existsAsFile())
        return candidate;

    const auto slash = name.lastIndexOfChar ('/');
    // The leaf is the text after the last '/', or the whole name when it has none or ends in '/';
    // 'Rock/Kit 2' gives 'Kit 2'.
    const auto leaf = (slash < 0 || slash == name.length() - 1) ? name : name.substring (slash + 1);

    if (! folder.isDirectory())
        return {};

    juce::File found;

    // The walk stops at the first file whose base name equals the leaf exactly, case included.
    LibraryWalk::forEachFile (folder, "*" + extension, [&] (const juce::File& file)
    {
        if (file.getFileNameWithoutExtension() != leaf)
            return true;

        found = file;
        return false;
    });

    return found;
}

SaveTarget resolveSaveTarget (const juce::File& folder, const juce::String& name,
                              const juce::String& defaultFolder, const juce::String& extension)
{
    const auto slash = name.lastIndexOfChar ('/');
    // A name without '/' goes into defaultFolder; a name with one keeps its own folder part, so
    // 'Live/Kit' saves under Live/.
    const auto folderPart = slash < 0 ? defaultFolder : name.substring (0, slash + 1);
    const auto leaf = juce::File::createLegalFileName (slash < 0 ? name : name.substring (slash + 1));

    // When the leaf legalizes to nothing, the returned target is empty and names no file.
    if (leaf.isEmpty())
        return {};

    SaveTarget target;
    target.leafName = leaf;
    target.libraryName = legalFolderPart (folderPart) + leaf;
    target.file = folder.getChildFile (target.libraryName + extension);

    // The built path is checked to lie inside the folder before it is returned.
    if (! target.file.isAChildOf (folder))
        return {};

    return target;
}
} // namespace LibraryNames

int indexOfContentFile (const juce::StringArray& names, const juce::File& file, const juce::File& folder,
                        int extensionLength)
{
    // A default File or a file that no longer exists gives -1 instead of being matched by name.
    if (file == juce::File() || ! file.existsAsFile())
        return -1;

    return names.indexOf (LibraryNames::nameOfFile (file, folder, extensionLength));
}
