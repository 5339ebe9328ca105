/*
 * Places kits, beats and MIDI mappings in their own subfolders of the content folder, lists the
 * names found there, and turns a kit or beat name back into its file; each kind pairs its folder
 * with its own LibraryNames extension for both listing and lookup.
 */
#include "processor/PluginProcessor.h"

#include "library/LibraryLists.h"
#include "library/LibraryNames.h"

juce::File PluginProcessor::getKitsFolder()
{
    return getContentFolder().getChildFile ("Kits");
}

juce::File PluginProcessor::getBeatsFolder()
{
    return getContentFolder().getChildFile ("Beats");
}

juce::StringArray PluginProcessor::listKits() const
{
    return LibraryLists::list (getKitsFolder(), LibraryNames::kitExtension, LibraryLists::Order::natural);
}

juce::StringArray PluginProcessor::listBeats() const
{
    return LibraryLists::list (getBeatsFolder(), LibraryNames::beatExtension, LibraryLists::Order::natural);
}

juce::StringArray PluginProcessor::listMidiMappings() const
{
    // Mappings are sorted case-insensitively, while kits and beats use natural order.
    return LibraryLists::list (getContentFolder().getChildFile ("Mappings"), LibraryNames::mappingExtension,
                               LibraryLists::Order::caseInsensitive);
}

juce::File PluginProcessor::findKitFile (const juce::File& kitsFolder, const juce::String& name)
{
    return LibraryNames::findFile (kitsFolder, name, LibraryNames::kitExtension);
}

juce::File PluginProcessor::findBeatFile (const juce::File& beatsFolder, const juce::String& name)
{
    return LibraryNames::findFile (beatsFolder, name, LibraryNames::beatExtension);
}
