/*
 * Keeps a name-sorted map of painters and runs them only in writeAll. PNG entries are encoded with
 * JUCE's PNG writer and SVG entries are written as UTF-8 text, and the bytes then go through
 * writeIfChanged. A name that is already present is ignored, so the first painter registered for a
 * file is the one that runs.
 */
#include "AssetSet.h"

namespace designdata
{
void AssetSet::addPng (const juce::String& fileName, std::function<juce::Image()> painter)
{
    // Elements that share a file call this again with the same name; those later painters are
    // dropped.
    if (! contains (fileName))
        entries[fileName] = { std::move (painter), {} };
}

void AssetSet::addSvg (const juce::String& fileName, std::function<SvgFrames()> painter)
{
    if (! contains (fileName))
        entries[fileName] = { {}, std::move (painter) };
}

juce::StringArray AssetSet::getFileNames() const
{
    juce::StringArray names;
    for (const auto& [name, entry] : entries)
        names.add (name);
    return names;
}

bool writeIfChanged (const juce::File& file, const juce::MemoryBlock& bytes)
{
    // Sizes are compared first, so a file of a different length is rewritten without being read.
    if (file.existsAsFile() && file.getSize() == (juce::int64) bytes.getSize())
    {
        juce::MemoryBlock existing;
        if (file.loadFileAsData (existing) && existing == bytes)
            return true;
    }

    // The bytes go to a temporary file beside the target, which then replaces it. If the write
    // fails, the existing file is left as it was.
    juce::TemporaryFile temp (file);
    if (! temp.getFile().replaceWithData (bytes.getData(), bytes.getSize()))
        return false;
    return temp.overwriteTargetFileWithTemporary();
}

bool AssetSet::writeAll (const juce::File& folder, juce::String& error) const
{
    for (const auto& [name, entry] : entries)
    {
        juce::MemoryBlock bytes;

        // addSvg leaves png empty, so this test picks the encoding for the entry.
        if (entry.png)
        {
            const auto image = entry.png();
            juce::MemoryOutputStream stream (bytes, false);
            juce::PNGImageFormat png;
            if (! image.isValid() || ! png.writeImageToStream (image, stream))
            {
                error = "cannot encode " + name;
                return false;
            }
        }
        else
        {
            const auto text = entry.svg().toText();
            bytes.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        }

        if (! writeIfChanged (folder.getChildFile (name), bytes))
        {
            error = "cannot write " + folder.getChildFile (name).getFullPathName();
            return false;
        }
    }

    return true;
}
} // namespace designdata
