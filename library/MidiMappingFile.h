#pragma once

#include "library/MidiMapping.h"

/** ".mapping" files below the content folder's "Mappings" folder: where a library name points,
    reading one into a MidiMapping and writing one out.

    Names may come from outside (saved host state, the user settings file, a save dialog), so
    every path is checked to stay inside the mappings folder before anything is read; a name to
    save under is made legal with LibraryNames::resolveSaveTarget.
    Message thread (or the processor's constructor); the mapping's notes are atomic, so a read
    may replace them while the audio thread looks them up.
*/
namespace MidiMappingFile
{
/** A mapping file holds thirty short elements; anything far larger is not one and is not read. */
constexpr juce::int64 maxFileSize = 256 * 1024;

/** The content folder's "Mappings" folder. */
juce::File getFolder (const juce::File& contentFolder);

/** The file a library name ("Live/Pads") names inside the folder; an empty File when the name
    would lead outside it ("..", an absolute path). */
juce::File resolve (const juce::File& folder, const juce::String& name);

/** Reads the file into the mapping (its name becomes the file's name attribute). False, with
    the mapping untouched, when the file is missing, too large, unparsable or not a mapping. */
bool read (MidiMapping& mapping, const juce::File& file);

/** Writes the mapping's element over the file through a temporary file, creating the parent
    folders; the previous file stays whole when this fails. True when written. */
bool write (const MidiMapping& mapping, const juce::File& file);
} // namespace MidiMappingFile
