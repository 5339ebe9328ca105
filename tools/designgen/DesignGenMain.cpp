// vorn_designgen writes the interface's design data: figma-elements.json, every image it
// names and the five font files, into one folder that becomes part of the embedded interface
// resources.
//
// Usage: vorn_designgen <output folder> <font folder> <file name>...
// The font folder holds the free faces named in DESIGN_FONTS (Debian's fonts-inter).
// The file names are the files the build expects; the generator fails when the design would
// write any other set, or when an element the editor binds is missing or of the wrong kind.

#include "DesignElementTable.h"
#include "DesignLayout.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <map>

namespace
{
// Checks the flattened element list against REQUIRED_ELEMENTS. Every name must be non-empty and
// used once, and each required name must be present with the table's frame count and top-level
// element. Each problem is printed before returning, so one run reports every mismatch. False
// means at least one check failed.
bool checkRequiredElements (const std::vector<designdata::DesignLayout::Placed>& placed)
{
    // Grouping by name turns a duplicate into a list longer than one, and std::map orders the
    // report by name.
    std::map<juce::String, std::vector<const designdata::DesignLayout::Placed*>> byName;
    for (const auto& p : placed)
        byName[p.name].push_back (&p);

    bool ok = true;
    for (const auto& [name, list] : byName)
    {
        if (name.isEmpty() || list.size() > 1)
        {
            std::cerr << "vorn_designgen: element name '" << name << "' used " << list.size() << " times\n";
            ok = false;
        }
    }

    for (const auto& required : designdata::REQUIRED_ELEMENTS)
    {
        const juce::String name (required.name.data(), required.name.size());
        const auto found = byName.find (name);
        if (found == byName.end())
        {
            std::cerr << "vorn_designgen: missing element " << name << "\n";
            ok = false;
            continue;
        }

        // front() is taken even for a duplicated name. That case has already set ok to false in
        // the loop above.
        const auto& p = *found->second.front();
        if (p.numFrames != required.numFrames || p.topLevel != juce::String (required.topLevel.data(), required.topLevel.size()))
        {
            std::cerr << "vorn_designgen: element " << name << " has " << p.numFrames << " frames in " << p.topLevel
                      << ", expected " << required.numFrames << " in " << required.topLevel << "\n";
            ok = false;
        }
    }

    return ok;
}
} // namespace

int main (int argc, char* argv[])
{
    // With only the two folders given, the expected list is empty, and the comparison below
    // reports every produced file.
    if (argc < 3)
    {
        std::cerr << "usage: vorn_designgen <output folder> <font folder> <file name>...\n";
        return 2;
    }

    // JUCE is initialised before any typeface is created or any painter draws an image.
    juce::ScopedJuceInitialiser_GUI juce;

    // getChildFile resolves a relative argument against the working directory and keeps an
    // absolute one as given.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File fontFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    std::map<juce::String, juce::MemoryBlock> fonts;
    juce::Typeface::Ptr digits;
    for (const auto& font : designdata::DESIGN_FONTS)
    {
        const auto source = fontFolder.getChildFile (juce::String (font.sourceFace.data(), font.sourceFace.size()));
        juce::MemoryBlock data;
        if (! source.loadFileAsData (data) || data.getSize() == 0)
        {
            std::cerr << "vorn_designgen: cannot read " << source.getFullPathName() << "\n";
            return 1;
        }

        // The weight-700 face is also loaded as a typeface and handed to the layout, which uses it
        // to paint the digits of the step-count strip.
        if (font.weight == 700)
            digits = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());

        fonts[juce::String (font.fileName.data(), font.fileName.size())] = std::move (data);
    }

    // build registers the elements and the asset painters, so it must run before listElements and
    // getAssets are read.
    designdata::DesignLayout layout (digits);
    const auto design = layout.build();

    if (! checkRequiredElements (layout.listElements()))
        return 1;

    // The produced set is every asset name, every font file and the JSON file. Both lists are
    // sorted case-sensitively, so the comparison does not depend on the order of the arguments.
    juce::StringArray produced = layout.getAssets().getFileNames();
    for (const auto& [name, data] : fonts)
        produced.add (name);
    produced.add (juce::String (designdata::DESIGN_FILE_NAME.data(), designdata::DESIGN_FILE_NAME.size()));
    produced.sort (false);

    juce::StringArray expected;
    for (int i = 3; i < argc; ++i)
        expected.add (argv[i]);
    expected.sort (false);

    // Differences are printed in both directions, and nothing has been written yet, so a mismatch
    // leaves the output folder untouched.
    if (expected != produced)
    {
        for (const auto& name : produced)
            if (! expected.contains (name))
                std::cerr << "vorn_designgen: " << name << " is not in the build's list\n";
        for (const auto& name : expected)
            if (! produced.contains (name))
                std::cerr << "vorn_designgen: the build expects " << name << ", which the design does not use\n";
        return 1;
    }

    // createDirectory also succeeds when the folder already exists.
    if (! folder.createDirectory())
    {
        std::cerr << "vorn_designgen: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    juce::String error;
    // The images are painted only here. A painting, encoding or write failure stops the run before
    // the fonts and the JSON are written.
    if (! layout.getAssets().writeAll (folder, error))
    {
        std::cerr << "vorn_designgen: " << error << "\n";
        return 1;
    }

    for (const auto& [name, data] : fonts)
    {
        if (! designdata::writeIfChanged (folder.getChildFile (name), data))
        {
            std::cerr << "vorn_designgen: cannot write " << folder.getChildFile (name).getFullPathName() << "\n";
            return 1;
        }
    }

    // The JSON is written last, multi-line because allOnOneLine is false, and ends with a newline.
    const auto text = juce::JSON::toString (design, false) + "\n";
    juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    const auto jsonFile = folder.getChildFile (juce::String (designdata::DESIGN_FILE_NAME.data(), designdata::DESIGN_FILE_NAME.size()));
    if (! designdata::writeIfChanged (jsonFile, bytes))
    {
        std::cerr << "vorn_designgen: cannot write " << jsonFile.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}
