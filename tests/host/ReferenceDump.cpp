// vorn_reference_dump <output.xml> [<lv2-state-folder> <lv2-uri>]: writes what an in-process
// PluginProcessor declares, for the plug-in host to compare the built VST3 and LV2 against.
// With a state folder it also writes an LV2 state (for `jalv -l`) in which every third
// parameter is away from its default, and the values an LV2 host should then show:
// "defaults.txt" (a fresh instance's start values) and "restored.txt", one "<id> <plain value>"
// line per parameter. A library folder given last is copied into the dump's scratch content
// folder first, so its processors start as the plug-ins do over that library.
#include "HostReference.h"
#include "library/MidiMapping.h"

#include "platform/Platform.h"
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
std::unique_ptr<PluginProcessor> createProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto processor = std::make_unique<PluginProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

juce::String idOf (juce::AudioProcessorParameter* p)
{
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
        return withId->getParameterID();
    return {};
}

/** Sets every parameter away from its default, saves the state into a fresh processor and
    reports whether all values came back. */
bool stateRestoresParameters (juce::XmlElement& root)
{
    auto source = createProcessor();
    for (auto* p : source->getParameters())
        p->setValueNotifyingHost (HostReference::roundTripValue (p->getDefaultValue()));

    juce::MemoryBlock state;
    source->getStateInformation (state);

    auto restored = createProcessor();
    restored->setStateInformation (state.getData(), (int) state.getSize());

    bool allBack = ! source->getParameters().isEmpty();
    const auto& restoredParams = restored->getParameters();
    for (int i = 0; i < source->getParameters().size(); ++i)
        allBack = allBack && i < restoredParams.size()
                  && std::abs (source->getParameters()[i]->getValue() - restoredParams[i]->getValue()) < 1.0e-6f;

    root.setAttribute ("stateBytes", (int) state.getSize());
    return allBack;
}
juce::String plainValue (juce::AudioProcessorParameter* p, float normalised)
{
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
    return juce::String (ranged != nullptr ? ranged->convertFrom0to1 (normalised) : normalised, 6);
}

/** The LV2 state directory the framework's wrapper restores (its state is one string property
    in the framework's base64 form, a plain literal that hosts read as an atom:String), and the
    values a host should show before and after restoring it. */
bool writeLv2State (const juce::File& folder, const juce::String& uri)
{
    auto processor = createProcessor();
    juce::String defaults, restored;
    int index = 0;

    for (auto* p : processor->getParameters())
    {
        // What a fresh instance starts with: the defaults, or what the start-up beat sets.
        defaults << idOf (p) << " " << plainValue (p, p->getValue()) << "\n";

        if (index++ % 3 == 0)
            p->setValueNotifyingHost (HostReference::roundTripValue (p->getDefaultValue()));

        restored << idOf (p) << " " << plainValue (p, p->getValue()) << "\n";
    }

    juce::MemoryBlock state;
    processor->getStateInformation (state);

    const juce::String prefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                  "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                  "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                  "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";

    return folder.createDirectory().wasOk()
        && folder.getChildFile ("manifest.ttl").replaceWithText (prefixes + "<state.ttl>\n\ta pset:Preset ;\n\tlv2:appliesTo <"
                                                                  + uri + "> ;\n\trdfs:seeAlso <state.ttl> .\n")
        && folder.getChildFile ("state.ttl").replaceWithText (prefixes + "<>\n\ta pset:Preset ;\n\tlv2:appliesTo <" + uri
                                                               + "> ;\n\tstate:state [\n\t\t<" + uri + ":StateString> \""
                                                               + state.toBase64Encoding() + "\"\n\t] .\n")
        && folder.getChildFile ("defaults.txt").replaceWithText (defaults)
        && folder.getChildFile ("restored.txt").replaceWithText (restored);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2 && argc != 4 && argc != 5)
    {
        std::fprintf (stderr, "usage: vorn_reference_dump <output.xml> [<lv2-state-folder> <lv2-uri> [<library folder>]]\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    // A name of its own: runs side by side would otherwise share one scratch folder and the
    // first to finish would delete it under the others.
    auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("vorn-reference-" + juce::Uuid().toString());
    scratch.getChildFile ("Documents").createDirectory();
    Platform::setDocumentsFolderOverride (scratch.getChildFile ("Documents"));

    // The library the plug-ins will see (the factory library), so that a fresh processor here
    // starts with the same beat as a fresh instance in a host.
    if (argc == 5)
        juce::File::getCurrentWorkingDirectory().getChildFile (argv[4]).copyDirectoryTo (PluginProcessor::getContentFolder());

    juce::XmlElement root ("Reference");
    {
        auto processor = createProcessor();
        root.setAttribute ("name", processor->getName());

        for (int b = 0; b < processor->getBusCount (false); ++b)
        {
            auto* bus = processor->getBus (false, b);
            auto* e = root.createNewChildElement ("Bus");
            e->setAttribute ("index", b);
            e->setAttribute ("name", bus->getName());
            e->setAttribute ("channels", bus->getDefaultLayout().size());
        }

        // The factory note of each lane's first drum slot, for the host's lane check.
        for (int lane = 0; lane < 10; ++lane)
        {
            for (const auto& slot : DEFAULT_MIDI_MAPPING)
            {
                if (slot.lane == lane)
                {
                    auto* e = root.createNewChildElement ("LaneNote");
                    e->setAttribute ("lane", lane);
                    e->setAttribute ("note", slot.defaultNote);
                    break;
                }
            }
        }

        // The factory notes that play the eight bars, for the host's sequencer check.
        for (const auto& slot : DEFAULT_MIDI_MAPPING)
        {
            if (slot.measure >= 0)
            {
                auto* e = root.createNewChildElement ("BarNote");
                e->setAttribute ("bar", slot.measure);
                e->setAttribute ("note", slot.defaultNote);
            }
        }

        for (auto* p : processor->getParameters())
        {
            auto* e = root.createNewChildElement ("Parameter");
            e->setAttribute ("id", idOf (p));
            e->setAttribute ("name", p->getName (1024));
            e->setAttribute ("default", (double) p->getDefaultValue());
            e->setAttribute ("defaultText", p->getText (p->getDefaultValue(), 1024));
            e->setAttribute ("discrete", p->isDiscrete());
            e->setAttribute ("numSteps", p->getNumSteps());

            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            e->setAttribute ("realDefault", ranged != nullptr ? (double) ranged->convertFrom0to1 (p->getDefaultValue())
                                                              : (double) p->getDefaultValue());

            for (auto v : HostReference::textProbeValues)
            {
                auto* t = e->createNewChildElement ("Text");
                t->setAttribute ("value", (double) v);
                t->setAttribute ("text", p->getText (v, 1024));
                t->setAttribute ("real", ranged != nullptr ? (double) ranged->convertFrom0to1 (v) : (double) v);
            }

            // The value a host setting roundTripValue reads back (the parameter may snap it).
            const auto before = p->getValue();
            p->setValue (HostReference::roundTripValue (p->getDefaultValue()));
            e->setAttribute ("roundTripValue", (double) p->getValue());
            p->setValue (before);
        }
    }

    root.setAttribute ("stateRestoresParameters", stateRestoresParameters (root));

    const bool lv2StateWritten = argc < 4 || writeLv2State (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]), argv[3]);
    Platform::setDocumentsFolderOverride ({});
    scratch.deleteRecursively();

    if (! lv2StateWritten)
    {
        std::fprintf (stderr, "vorn_reference_dump: cannot write the LV2 state to %s\n", argv[2]);
        return 1;
    }

    if (! root.writeTo (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])))
    {
        std::fprintf (stderr, "vorn_reference_dump: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
