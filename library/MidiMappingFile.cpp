#include "library/MidiMappingFile.h"

#include "library/LibraryNames.h"
#include "library/SmallXmlFile.h"

namespace MidiMappingFile
{
juce::File getFolder (const juce::File& contentFolder)
{
    return contentFolder.getChildFile ("Mappings");
}

juce::File resolve (const juce::File& folder, const juce::String& name)
{
    // getChildFile follows ".." and takes an absolute path as it stands: the result must still
    // lie below the folder.
    const auto file = folder.getChildFile (name + LibraryNames::mappingExtension);
    return file.isAChildOf (folder) ? file : juce::File();
}

bool read (MidiMapping& mapping, const juce::File& file)
{
    const auto xml = SmallXmlFile::read (file, maxFileSize);
    return xml != nullptr && mapping.fromXml (*xml);
}

bool write (const MidiMapping& mapping, const juce::File& file)
{
    if (file == juce::File() || ! file.getParentDirectory().createDirectory().wasOk())
        return false;

    return mapping.toXml()->writeTo (file);
}
} // namespace MidiMappingFile
