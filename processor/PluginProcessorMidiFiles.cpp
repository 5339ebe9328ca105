#include "processor/PluginProcessor.h"

#include "library/LibraryNames.h"
#include "library/MidiFileImporter.h"
#include "library/MidiMappingFile.h"

// The processor's MIDI mapping files and MIDI file import: glue between the library's file
// formats and the processor's mapping, pattern and listeners.

bool PluginProcessor::loadMidiMapping (const juce::String& name)
{
    const auto file = MidiMappingFile::resolve (MidiMappingFile::getFolder (getContentFolder()), name);

    if (! MidiMappingFile::read (midiMapping, file))
        return false;

    // The library name, not the file's own name attribute, names the loaded mapping.
    midiMapping.setName (name);
    notifyStateListeners (everything);
    return true;
}

bool PluginProcessor::saveMidiMapping (const juce::String& name)
{
    // Mappings have no default sub-folder; folders that would lead outside are dropped.
    const auto target = LibraryNames::resolveSaveTarget (MidiMappingFile::getFolder (getContentFolder()), name, {},
                                                         LibraryNames::mappingExtension);

    if (target.file == juce::File())
        return false;

    // The mapping takes the new name even when the write then fails.
    midiMapping.setName (target.libraryName);

    if (! MidiMappingFile::write (midiMapping, target.file))
        return false;

    notifyStateListeners (everything);
    return true;
}

bool PluginProcessor::importMidiToMeasure (const void* data, size_t size, int bar)
{
    if (! PatternStore::isValidBar (bar) || data == nullptr || size == 0)
        return false;

    MidiFileImporter::Metre metre;
    metre.numerator = timeSigNumerator;
    metre.denominator = timeSigDenominator;
    metre.playbackSpeed = playbackSpeed;

    // Converted aside first, so a refused file leaves the bar as it was.
    auto imported = std::make_unique<MidiFileImporter::Bar>();

    if (! MidiFileImporter::convert (data, size, midiMapping, metre, *imported))
        return false;

    clearBar (bar);

    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
        if (imported->hasHits[lane])
            patterns[bar][lane] = imported->lanes[lane];

    beatModified = true;
    notifyStateListeners (pattern);
    return true;
}
