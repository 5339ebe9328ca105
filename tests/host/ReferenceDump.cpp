// vorn_reference_dump <output.xml>: writes what an in-process PluginProcessor declares, for the
// plug-in host to compare the built VST3 and LV2 against.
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
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: vorn_reference_dump <output.xml>\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getNonexistentChildFile ("vorn-reference", {}, false);
    scratch.getChildFile ("Documents").createDirectory();
    Platform::setDocumentsFolderOverride (scratch.getChildFile ("Documents"));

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
    Platform::setDocumentsFolderOverride ({});
    scratch.deleteRecursively();

    if (! root.writeTo (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])))
    {
        std::fprintf (stderr, "vorn_reference_dump: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
