// vorn_plugin_host --reference <reference.xml> [--vst3 <VORN.vst3>] [--lv2 <VORN.lv2> --lv2-uri <uri>]
//
// Loads the built plug-ins through their binary interfaces, as a host would, and compares what
// they declare with the in-process reference written by vorn_reference_dump: the name, the
// output buses, every parameter (found by its ID) with its name, default and value texts, and a
// state round trip into a second instance. With --play-lanes 1 (the demo kit in the samples
// folder) it also plays a note of every lane and checks that raising `reverb` leaves a tail; with
// --demo-beat <file> (the factory library installed) a fresh instance plays that beat from its
// sequencer while the host's transport runs, and every lane the beat uses sounds.
//
// vorn_plugin_host --editors 1 [--vst3 ...] [--lv2 ... --lv2-uri ...] (needs a display): opens
// each format's editor twice, checks that it is the instrument's own editor at the design's
// proportions, and closes it again.
//
// Prints one line per failed check; exits 1 on any.
#include "HostReference.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cmath>
#include <cstring>
#include <iostream>
#include <map>

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

class Checks
{
public:
    explicit Checks (juce::String formatName) : format (std::move (formatName)) {}

    void expect (bool ok, const juce::String& what)
    {
        ++count;
        if (! ok)
        {
            ++failures;
            std::cout << "FAIL [" << format << "] " << what << std::endl;
        }
    }

    void note (const juce::String& what) { std::cout << "[" << format << "] " << what << std::endl; }

    int failures = 0, count = 0;
    juce::String format;
};

enum class Kind { vst3, lv2 };

/** The ID under which the host sees a parameter of the given JUCE ID. */
juce::String hostedId (Kind kind, const juce::String& id, const juce::String& lv2Uri)
{
    if (kind == Kind::vst3)
    {
        // The VST3 wrapper numbers parameters by the ID's hash with the top bit cleared.
        const auto vstId = static_cast<juce::uint32> (id.hashCode()) & 0x7fffffffu;
        return juce::String (vstId);
    }
    // The LV2 host names a parameter "des:" + its URI, which the wrapper makes <plug-in URI>:<ID>.
    return "des:" + lv2Uri + ":" + id;
}

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Runs a few blocks with a note so queued parameter changes and state reach the plug-in. */
void render (juce::AudioPluginInstance& plugin, int blocks)
{
    const auto channels = juce::jmax (1, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);

    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);
        buffer.clear();
        plugin.processBlock (buffer, midi);
    }
    pump (20);
}

std::map<juce::String, juce::AudioProcessorParameter*> parametersById (juce::AudioPluginInstance& plugin)
{
    std::map<juce::String, juce::AudioProcessorParameter*> map;
    for (auto* p : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            map[hosted->getParameterID()] = p;
    return map;
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& fileOrId,
                                                 Checks& checks)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, fileOrId);
    checks.expect (types.size() == 1, "one plug-in type in " + fileOrId + ", found " + juce::String (types.size()));
    if (types.isEmpty())
        return {};

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    checks.expect (plugin != nullptr, "instance created (" + error + ")");
    return plugin;
}

void checkDeclarations (juce::AudioPluginInstance& plugin, const juce::XmlElement& reference, Kind kind,
                        const juce::String& lv2Uri, Checks& checks)
{
    checks.expect (plugin.getName() == reference.getStringAttribute ("name"),
                   "name '" + plugin.getName() + "'");

    // Buses.
    std::vector<const juce::XmlElement*> buses;
    for (auto* e : reference.getChildWithTagNameIterator ("Bus"))
        buses.push_back (e);

    checks.expect (plugin.getBusCount (false) == (int) buses.size(),
                   "output bus count " + juce::String (plugin.getBusCount (false)) + ", expected "
                       + juce::String (buses.size()));
    for (int b = 0; b < juce::jmin (plugin.getBusCount (false), (int) buses.size()); ++b)
    {
        auto* bus = plugin.getBus (false, b);
        checks.expect (bus->getName() == buses[(size_t) b]->getStringAttribute ("name"),
                       "bus " + juce::String (b) + " name '" + bus->getName() + "'");
        checks.expect (bus->getDefaultLayout().size() == buses[(size_t) b]->getIntAttribute ("channels"),
                       "bus " + juce::String (b) + " channels " + juce::String (bus->getDefaultLayout().size()));
    }

    // Parameters, by ID.
    const auto hosted = parametersById (plugin);
    int found = 0;
    for (auto* e : reference.getChildWithTagNameIterator ("Parameter"))
    {
        const auto id = e->getStringAttribute ("id");
        const auto it = hosted.find (hostedId (kind, id, lv2Uri));
        checks.expect (it != hosted.end(), "parameter " + id + " present");
        if (it == hosted.end())
            continue;

        ++found;
        auto* p = it->second;
        checks.expect (p->getName (1024) == e->getStringAttribute ("name"),
                       id + " name '" + p->getName (1024) + "', expected '" + e->getStringAttribute ("name") + "'");

        if (kind == Kind::vst3)
        {
            checks.expect (std::abs (p->getDefaultValue() - (float) e->getDoubleAttribute ("default")) < 1.0e-5f,
                           id + " default " + juce::String (p->getDefaultValue()) + ", expected "
                               + e->getStringAttribute ("default"));

            for (auto* t : e->getChildWithTagNameIterator ("Text"))
            {
                const auto value = (float) t->getDoubleAttribute ("value");
                const auto text = p->getText (value, 1024);
                checks.expect (text == t->getStringAttribute ("text"),
                               id + " text at " + juce::String (value) + " '" + text + "', expected '"
                                   + t->getStringAttribute ("text") + "'");
            }
        }
        else
        {
            // LV2 carries real values (lv2:default, lv2:minimum, lv2:maximum): compare the
            // real default; a labelled value list is compared where it exists.
            const auto realDefault = e->getDoubleAttribute ("realDefault");
            const auto text = p->getText (p->getDefaultValue(), 1024);
            if (p->isDiscrete() && ! p->getAllValueStrings().isEmpty())
            {
                // Choices, integers and switches are spread evenly over 0..1 in both.
                checks.expect (std::abs (p->getDefaultValue() - (float) e->getDoubleAttribute ("default")) < 1.0e-5f,
                               id + " default " + juce::String (p->getDefaultValue()) + ", expected "
                                   + e->getStringAttribute ("default"));

                // JUCE 7.0.5's LV2 wrapper writes scale-point values normalised while the range
                // is real: an LV2 host shows wrong labels for a labelled parameter whose range
                // is not 0..1, and this check says so.
                checks.expect (text == e->getStringAttribute ("defaultText"),
                               id + " default '" + text + "', expected '" + e->getStringAttribute ("defaultText") + "'");
            }
            else
            {
                const auto near = [] (double a, double b) { return std::abs (a - b) <= 1.0e-4 * juce::jmax (1.0, std::abs (b)); };
                checks.expect (near (text.getDoubleValue(), realDefault),
                               id + " real default '" + text + "', expected " + juce::String (realDefault));

                // The ends of the range (LV2 maps the inside linearly, JUCE may skew it).
                for (auto* t : e->getChildWithTagNameIterator ("Text"))
                {
                    const auto value = (float) t->getDoubleAttribute ("value");
                    if (value == 0.0f || value == 1.0f)
                        checks.expect (near (p->getText (value, 1024).getDoubleValue(), t->getDoubleAttribute ("real")),
                                       id + " range end '" + p->getText (value, 1024) + "', expected "
                                           + t->getStringAttribute ("real"));
                }
            }
        }
    }

    if (found == 0)
        for (const auto& entry : hosted)
            checks.note ("hosted parameter ID: " + entry.first);

    checks.note (juce::String (found) + " of " + juce::String (reference.getNumChildElements() - (int) buses.size())
                 + " parameters found among " + juce::String ((int) hosted.size()) + " hosted ones");
}

void checkStateRoundTrip (juce::AudioPluginFormat& format, const juce::String& fileOrId,
                          juce::AudioPluginInstance& first, const juce::XmlElement& reference, Kind kind,
                          const juce::String& lv2Uri, Checks& checks)
{
    const auto firstParams = parametersById (first);
    for (auto* e : reference.getChildWithTagNameIterator ("Parameter"))
    {
        const auto it = firstParams.find (hostedId (kind, e->getStringAttribute ("id"), lv2Uri));
        if (it != firstParams.end())
            it->second->setValueNotifyingHost (HostReference::roundTripValue (it->second->getDefaultValue()));
    }
    render (first, 4);

    juce::MemoryBlock state;
    first.getStateInformation (state);
    checks.expect (state.getSize() > 0, "state is not empty");

    auto second = load (format, fileOrId, checks);
    if (second == nullptr)
        return;

    second->prepareToPlay (sampleRate, blockSize);
    second->setStateInformation (state.getData(), (int) state.getSize());
    render (*second, 4);

    if (reference.getBoolAttribute ("stateRestoresParameters"))
    {
        const auto secondParams = parametersById (*second);
        for (const auto& [id, p] : firstParams)
        {
            const auto it = secondParams.find (id);
            if (it != secondParams.end())
                checks.expect (std::abs (it->second->getValue() - p->getValue()) < 1.0e-5f,
                               "state restores " + id + ": " + juce::String (it->second->getValue())
                                   + ", saved " + juce::String (p->getValue()));
        }
    }
    else
    {
        checks.note ("the processor's state does not hold the parameters yet: checking the bytes only");
    }

    juce::MemoryBlock again;
    second->getStateInformation (again);
    if (! reference.getBoolAttribute ("stateRestoresParameters"))
        checks.expect (again == state, "restored state saves the same bytes");

    second->releaseResources();
}

/** Peak of the main output over `blocks` blocks, the first of which starts with the note. */
float playNote (juce::AudioPluginInstance& plugin, int note, int blocks)
{
    const auto channels = juce::jmax (2, plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    float peak = 0.0f;

    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0 && note >= 0)
            midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) 110), 0);
        buffer.clear();
        plugin.processBlock (buffer, midi);
        peak = juce::jmax (peak, buffer.getMagnitude (0, 0, blockSize), buffer.getMagnitude (1, 0, blockSize));
    }
    return peak;
}

/** With the demo kit in the samples folder: every lane's note sounds on the main bus. Returns
    false when the kit did not load. */
bool checkLanesSound (juce::AudioPluginInstance& plugin, const juce::XmlElement& reference, Checks& checks)
{
    std::vector<std::pair<int, int>> laneNotes;
    for (auto* e : reference.getChildWithTagNameIterator ("LaneNote"))
        laneNotes.emplace_back (e->getIntAttribute ("lane"), e->getIntAttribute ("note"));
    checks.expect (laneNotes.size() == 10, "the reference names a note for each of the 10 lanes");
    if (laneNotes.empty())
        return false;

    // The packs load in the background: play the first lane until it sounds (30 s at most).
    const auto blocksPerHalfSecond = (int) (sampleRate * 0.5 / blockSize);
    bool loaded = false;
    for (int attempt = 0; attempt < 60 && ! loaded; ++attempt)
    {
        loaded = playNote (plugin, laneNotes.front().second, blocksPerHalfSecond) > 1.0e-4f;
        if (! loaded)
            pump (20);
    }
    checks.expect (loaded, "the demo kit loaded and the first lane sounds");
    if (! loaded)
        return false;

    for (auto [lane, note] : laneNotes)
    {
        playNote (plugin, -1, blocksPerHalfSecond * 4); // let the previous hit die away
        const float peak = playNote (plugin, note, blocksPerHalfSecond);
        checks.note ("lane " + juce::String (lane) + " peak " + juce::String (peak, 4));
        checks.expect (peak > 1.0e-4f, "lane " + juce::String (lane) + " (note " + juce::String (note)
                                           + ") sounds, peak " + juce::String (peak));
    }
    return true;
}

/** Plays `note` once and returns the main output (two channels) over `seconds`. */
juce::AudioBuffer<float> renderNote (juce::AudioPluginInstance& plugin, int note, double seconds)
{
    const auto blocks = (int) std::ceil (sampleRate * seconds / blockSize);
    const auto channels = juce::jmax (2, plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize), out (2, blocks * blockSize);

    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) 110), 0);
        buffer.clear();
        plugin.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, b * blockSize, buffer, c, 0, blockSize);
    }
    return out;
}

float rmsBetween (const juce::AudioBuffer<float>& audio, double fromSeconds, double toSeconds)
{
    const auto start = (int) (fromSeconds * sampleRate);
    const auto length = juce::jmin (audio.getNumSamples(), (int) (toSeconds * sampleRate)) - start;
    if (length <= 0)
        return 0.0f;
    return std::sqrt (0.5f * (juce::square (audio.getRMSLevel (0, start, length))
                              + juce::square (audio.getRMSLevel (1, start, length))));
}

/** With the demo kit loaded: a snare hit with its lane's reverb send open has no reverb while the
    `reverb` macro is at 0, and a clearly audible tail, long after the dry hit has ended, once the
    macro is raised. */
void checkReverbApplied (juce::AudioPluginInstance& plugin, const juce::XmlElement& reference, Kind kind,
                         const juce::String& lv2Uri, Checks& checks)
{
    int snareNote = -1;
    for (auto* e : reference.getChildWithTagNameIterator ("LaneNote"))
        if (e->getIntAttribute ("lane") == 1)
            snareNote = e->getIntAttribute ("note");

    const auto params = parametersById (plugin);
    const auto macro = params.find (hostedId (kind, "reverb", lv2Uri));
    const auto send = params.find (hostedId (kind, "reverbLane_1", lv2Uri));
    checks.expect (snareNote >= 0 && macro != params.end() && send != params.end(),
                   "the snare note and the reverb parameters are there");
    if (snareNote < 0 || macro == params.end() || send == params.end())
        return;

    const auto settle = [&plugin] { playNote (plugin, -1, (int) (sampleRate * 3.0 / blockSize)); };
    constexpr double length = 3.0;

    send->second->setValue (1.0f);
    macro->second->setValue (0.0f);
    settle();
    const auto dry = renderNote (plugin, snareNote, length);

    macro->second->setValue (1.0f);
    settle();
    const auto wet = renderNote (plugin, snareNote, length);

    macro->second->setValue (macro->second->getDefaultValue());
    send->second->setValue (send->second->getDefaultValue());
    settle();

    // The tail is measured from where the dry hit has died away (below -100 dBFS), over 0.4 s.
    int dryEnd = 0;
    for (int i = dry.getNumSamples(); --i >= 0;)
        if (std::abs (dry.getSample (0, i)) > 1.0e-5f || std::abs (dry.getSample (1, i)) > 1.0e-5f)
        {
            dryEnd = i + 1;
            break;
        }
    const auto tailFrom = dryEnd / sampleRate + 0.01, tailTo = tailFrom + 0.4;

    const auto dryTail = rmsBetween (dry, tailFrom, tailTo), wetTail = rmsBetween (wet, tailFrom, tailTo);
    const auto dryHit = rmsBetween (dry, 0.0, 0.25), wetHit = rmsBetween (wet, 0.0, 0.25);
    checks.note ("snare RMS, first 0.25 s: reverb 0 " + juce::String (dryHit, 5) + ", reverb 1 "
                 + juce::String (wetHit, 5) + "; " + juce::String (tailFrom, 3) + " to " + juce::String (tailTo, 3)
                 + " s: reverb 0 " + juce::String (dryTail, 6) + ", reverb 1 " + juce::String (wetTail, 6));
    checks.expect (dryHit > 1.0e-3f, "the snare sounds");
    checks.expect (dryEnd < dry.getNumSamples() - (int) (0.5 * sampleRate), "the dry snare dies away within the render");
    checks.expect (wetTail > 1.0e-3f && wetTail > 10.0f * dryTail,
                   "raising reverb leaves an audible tail after the hit (RMS " + juce::String (wetTail, 6)
                       + " against " + juce::String (dryTail, 6) + " without)");
}

/** The host's transport: playing at 120 BPM in 4/4, moved on by each block the host renders. */
class RunningTransport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setTimeInSamples (samples);
        info.setTimeInSeconds ((double) samples / sampleRate);
        info.setPpqPosition ((double) samples / sampleRate * 2.0);
        return info;
    }

    juce::int64 samples = 0;
};

/** Per lane, the first bar of the beat file in which the lane has a hit; -1 when it has none. */
std::array<int, 10> firstBarOfEachLane (const juce::File& beatFile)
{
    std::array<int, 10> bars;
    bars.fill (-1);
    const auto beat = juce::XmlDocument::parse (beatFile);
    if (beat == nullptr)
        return bars;

    if (auto* pattern = beat->getChildByName ("Pattern"))
        for (auto* bar : pattern->getChildWithTagNameIterator ("Bar"))
            for (auto* lane : bar->getChildWithTagNameIterator ("Lane"))
            {
                const auto index = lane->getIntAttribute ("index", -1);
                if (! juce::isPositiveAndBelow (index, 10) || bars[(size_t) index] >= 0)
                    continue;

                for (auto* step : lane->getChildWithTagNameIterator ("Step"))
                    for (auto* substep : step->getChildWithTagNameIterator ("Substep"))
                        if (substep->getDoubleAttribute ("velocity") > 0.0 && step->getIntAttribute ("index") < lane->getIntAttribute ("numSteps", 8))
                            bars[(size_t) index] = bar->getIntAttribute ("index");
            }
    return bars;
}

/** A fresh instance over the installed factory library: while the host's transport runs and a
    bar note is held, the sequencer plays that bar of the start-up beat. Each lane the beat uses
    is heard alone (the others muted) in the first bar where it plays. */
void checkDemoBeatPlays (juce::AudioPluginFormat& format, const juce::String& fileOrId, const juce::XmlElement& reference,
                         Kind kind, const juce::String& lv2Uri, const juce::File& beatFile, Checks& checks)
{
    std::map<int, int> barNotes;
    for (auto* e : reference.getChildWithTagNameIterator ("BarNote"))
        barNotes[e->getIntAttribute ("bar")] = e->getIntAttribute ("note");
    const auto lanesBars = firstBarOfEachLane (beatFile);
    checks.expect (barNotes.size() == 8 && lanesBars[0] >= 0, "the bar notes and the demo beat's lanes are known");
    if (barNotes.size() != 8 || lanesBars[0] < 0)
        return;

    auto plugin = load (format, fileOrId, checks);
    if (plugin == nullptr)
        return;

    // Offline, like the other renders (see runFormat); live, a pause of the host's thread on a
    // busy machine would also count as a gap in the audio callbacks and stop the held bar.
    RunningTransport transport;
    plugin->setPlayHead (&transport);
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (sampleRate, blockSize);

    const auto params = parametersById (*plugin);
    const auto channels = juce::jmax (2, plugin->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);

    // Peak of the main output over `seconds`, with `barNote` held from the first block (-1: none).
    const auto run = [&] (int barNote, double seconds)
    {
        float peak = 0.0f;
        const auto blocks = (int) std::ceil (seconds * sampleRate / blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (barNote >= 0 && b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (10, barNote, (juce::uint8) 100), 0);
            if (barNote >= 0 && b == blocks - 1)
                midi.addEvent (juce::MidiMessage::noteOff (10, barNote), blockSize - 1);
            buffer.clear();
            plugin->processBlock (buffer, midi);
            transport.samples += blockSize;
            if (b < blocks - 1)
                peak = juce::jmax (peak, buffer.getMagnitude (0, 0, blockSize), buffer.getMagnitude (1, 0, blockSize));
        }
        return peak;
    };

    const auto muteAllBut = [&] (int keep)
    {
        for (int lane = 0; lane < 10; ++lane)
            if (const auto it = params.find (hostedId (kind, "mute_" + juce::String (lane), lv2Uri)); it != params.end())
                it->second->setValue (lane == keep ? 0.0f : 1.0f);
    };

    // The packs load in the background: play bar 1 until it sounds (30 s at most).
    bool sounding = false;
    for (int attempt = 0; attempt < 30 && ! sounding; ++attempt)
    {
        sounding = run (barNotes[lanesBars[0]], 1.0) > 1.0e-4f;
        if (! sounding)
            pump (20);
    }
    checks.expect (sounding, "the start-up beat plays from the sequencer while the transport runs");

    for (int lane = 0; lane < 10 && sounding; ++lane)
    {
        if (lanesBars[(size_t) lane] < 0)
            continue;

        muteAllBut (-1);
        run (-1, 1.5); // what sounded before dies away
        muteAllBut (lane);
        run (-1, 0.05);
        const auto peak = run (barNotes[lanesBars[(size_t) lane]], 2.25);
        checks.note ("demo beat lane " + juce::String (lane) + " (bar " + juce::String (lanesBars[(size_t) lane] + 1)
                     + ") peak " + juce::String (peak, 4));
        checks.expect (peak > 1.0e-4f, "the demo beat's lane " + juce::String (lane) + " sounds");
    }

    muteAllBut (-1);
    plugin->releaseResources();
    plugin->setPlayHead (nullptr);
    plugin.reset();
    pump (50);
}

/** Creates the plug-in's editor through the format's interface, lets its timers and posted
    calls run, and deletes it again. No editor, the host's generic one or a view of the wrong
    shape fails. */
void checkEditorOpensAndCloses (juce::AudioPluginInstance& plugin, Checks& checks)
{
    checks.expect (plugin.hasEditor(), "the plug-in says it has an editor");
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    checks.expect (editor != nullptr, "the editor is created");
    if (editor == nullptr)
        return;

    checks.expect (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor.get()) == nullptr,
                   "the editor is the plug-in's own, not the host's generic one");

    for (int i = 0; i < 100 && (editor->getWidth() != 1000 || editor->getHeight() != 918); ++i)
        pump (20);

    pump (300);

    // The VST3 view keeps the instrument's size; JUCE's LV2 host first asks the view for a tiny
    // size, which the editor's limits turn into its smallest size. Either way the editor keeps
    // the design's proportions within its limits.
    const auto w = editor->getWidth(), h = editor->getHeight();
    checks.expect (w >= 750 && w <= 1500 && std::abs (h - juce::roundToInt (w * 0.918)) <= 1,
                   "the editor opens within its limits at the design's proportions (got " + juce::String (w) + " x "
                       + juce::String (h) + ")");

    plugin.editorBeingDeleted (editor.get());
    editor.reset();
    pump (100);
    checks.expect (plugin.getActiveEditor() == nullptr, "the editor is gone after closing");
}

int runEditors (juce::AudioPluginFormat& format, const juce::String& fileOrId)
{
    Checks checks (format.getName() + " editor");
    auto plugin = load (format, fileOrId, checks);

    if (plugin != nullptr)
    {
        plugin->prepareToPlay (sampleRate, blockSize);
        render (*plugin, 4);

        // Twice: an editor closed and opened again must come back the same.
        checkEditorOpensAndCloses (*plugin, checks);
        checkEditorOpensAndCloses (*plugin, checks);
        plugin->releaseResources();
        plugin.reset();
        pump (50);
    }

    checks.note (juce::String (checks.count) + " checks, " + juce::String (checks.failures) + " failed");
    return checks.failures;
}

int runFormat (juce::AudioPluginFormat& format, const juce::String& fileOrId, const juce::XmlElement& reference,
               Kind kind, const juce::String& lv2Uri, bool playLanes, const juce::File& demoBeat)
{
    Checks checks (format.getName());
    if (playLanes && demoBeat != juce::File())
        checkDemoBeatPlays (format, fileOrId, reference, kind, lv2Uri, demoBeat, checks);

    auto plugin = load (format, fileOrId, checks);
    if (plugin != nullptr)
    {
        // This host renders as fast as it can, many times faster than real time. Live, the
        // plug-in plays what its background threads have loaded and read by then (packs, round
        // robins, streamed blocks; a late block is played as silence), so what a render holds
        // would depend on how those threads kept up on a busy machine. Rendering offline, the
        // plug-in waits for its loads and reads.
        plugin->setNonRealtime (true);
        plugin->prepareToPlay (sampleRate, blockSize);
        render (*plugin, 8);
        if (playLanes && checkLanesSound (*plugin, reference, checks))
            checkReverbApplied (*plugin, reference, kind, lv2Uri, checks);
        checkDeclarations (*plugin, reference, kind, lv2Uri, checks);
        checkStateRoundTrip (format, fileOrId, *plugin, reference, kind, lv2Uri, checks);
        plugin->releaseResources();
        plugin.reset();
        pump (50);
    }

    checks.note (juce::String (checks.count) + " checks, " + juce::String (checks.failures) + " failed");
    return checks.failures;
}
} // namespace

#if JUCE_LINUX
int ignoreXError (void*, void*)
{
    return 0;
}
#endif

/** Prepares Xlib as the framework does for applications (this host is a console program):
    plug-in editors make windowing calls on the plug-in's own message thread while the host's
    thread makes its windows, so Xlib must expect threads; and a server without a window
    manager lacks the window-manager atoms the framework asks about, which Xlib's default
    handler would turn into an exit. */
void prepareWindowingForEditors()
{
   #if JUCE_LINUX
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
    {
        if (auto* initThreads = reinterpret_cast<int (*)()> (dlsym (x11, "XInitThreads")))
            initThreads();

        using Handler = int (*) (void*, void*);
        if (auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (x11, "XSetErrorHandler")))
            setHandler (ignoreXError);
    }
   #endif
}

int main (int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp (argv[i], "--editors") == 0)
            prepareWindowingForEditors();

    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringPairArray args;
    for (int i = 1; i + 1 < argc; i += 2)
        args.set (argv[i], juce::String::fromUTF8 (argv[i + 1]));

    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (args["--editors"] == "1")
    {
        int failures = 0;

        if (args["--vst3"].isNotEmpty())
        {
            juce::VST3PluginFormat vst3;
            failures += runEditors (vst3, cwd.getChildFile (args["--vst3"]).getFullPathName());
        }

        if (args["--lv2"].isNotEmpty())
        {
            juce::LV2PluginFormat lv2;
            lv2.searchPathsForPlugins (juce::FileSearchPath (cwd.getChildFile (args["--lv2"]).getParentDirectory().getFullPathName()),
                                       true, false);
            failures += runEditors (lv2, args["--lv2-uri"]);
        }

        std::cout << (failures == 0 ? "EDITOR CHECKS PASSED" : "EDITOR CHECKS FAILED") << std::endl;
        return failures == 0 ? 0 : 1;
    }

    auto reference = juce::XmlDocument::parse (cwd.getChildFile (args["--reference"]));
    if (reference == nullptr || ! reference->hasTagName ("Reference"))
    {
        std::cout << "FAIL no reference (--reference <file written by vorn_reference_dump>)" << std::endl;
        return 1;
    }

    int failures = 0;
    const bool playLanes = args["--play-lanes"] == "1";
    const auto demoBeat = args["--demo-beat"].isNotEmpty() ? cwd.getChildFile (args["--demo-beat"]) : juce::File();

    if (args["--vst3"].isNotEmpty())
    {
        juce::VST3PluginFormat vst3;
        failures += runFormat (vst3, cwd.getChildFile (args["--vst3"]).getFullPathName(), *reference, Kind::vst3, {}, playLanes, demoBeat);
    }

    if (args["--lv2"].isNotEmpty())
    {
        juce::LV2PluginFormat lv2;
        // The LV2 world only knows bundles found in the folders of its search path.
        const auto bundleFolder = cwd.getChildFile (args["--lv2"]).getParentDirectory();
        lv2.searchPathsForPlugins (juce::FileSearchPath (bundleFolder.getFullPathName()), true, false);
        failures += runFormat (lv2, args["--lv2-uri"], *reference, Kind::lv2, args["--lv2-uri"], playLanes, demoBeat);
    }

    std::cout << (failures == 0 ? "HOST CHECKS PASSED" : "HOST CHECKS FAILED") << std::endl;
    return failures == 0 ? 0 : 1;
}
