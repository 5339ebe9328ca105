/*
 * Finds the plugin's folders on disk. Settings and samples live under a fixed content folder
 * inside the platform's public documents folder. A text file in the settings folder can point the
 * samples folder somewhere else. containsSamplePacks looks for pack files directly inside a
 * folder.
 */
#include "processor/PluginProcessor.h"

#include "platform/Platform.h"

juce::File PluginProcessor::getContentFolder()
{
    return Platform::getPublicDocumentsFolder().getChildFile ("Quorvane Audio").getChildFile ("VORN");
}

juce::File PluginProcessor::getSettingsFolder()
{
    return getContentFolder().getChildFile ("Settings");
}

juce::File PluginProcessor::getSamplesFolder()
{
    // The override file's trimmed text is used only if it is a non-empty absolute path to an
    // existing directory. A missing file or a stale path falls back to the Samples subfolder.
    const auto pathFile = getSettingsFolder().getChildFile ("samples_path.txt");
    if (pathFile.existsAsFile())
    {
        const auto path = pathFile.loadFileAsString()
                              .trimCharactersAtStart (" \t\r\n")
                              .trimCharactersAtEnd (" \t\r\n");

        // juce::File only takes absolute paths; anything else cannot name the user's folder.
        if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
        {
            const juce::File folder (path);
            if (folder.isDirectory())
                return folder;
        }
    }

    return getContentFolder().getChildFile ("Samples");
}

bool PluginProcessor::containsSamplePacks (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;

    // Lists files directly in the folder, without recursing. The case-insensitive match means
    // "KIT.QPAK" counts as a pack too.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (entry.getFile().getFileName().matchesWildcard ("*.qpak", true))
            return true;

    return false;
}
