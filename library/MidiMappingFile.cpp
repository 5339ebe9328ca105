#include "library/MidiMappingFile.h"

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
    const auto file = folder.getChildFile (name + extension);
    return file.isAChildOf (folder) ? file : juce::File();
}

bool read (MidiMapping& mapping, const juce::File& file)
{
    const auto xml = SmallXmlFile::read (file, maxFileSize);
    return xml != nullptr && mapping.fromXml (*xml);
}

std::optional<SaveTarget> planSave (const juce::File& folder, const juce::String& name)
{
    const auto slash = name.lastIndexOfChar ('/');
    const auto folderPart = name.substring (0, slash + 1);
    const auto legalLeaf = juce::File::createLegalFileName (name.substring (slash + 1));

    if (legalLeaf.isEmpty())
        return std::nullopt;

    const auto file = resolve (folder, folderPart + legalLeaf);

    if (file == juce::File())
        return std::nullopt;

    return SaveTarget { folderPart + legalLeaf, file };
}

bool write (const MidiMapping& mapping, const juce::File& file)
{
    if (file == juce::File() || ! file.getParentDirectory().createDirectory().wasOk())
        return false;

    return mapping.toXml()->writeTo (file);
}
} // namespace MidiMappingFile
