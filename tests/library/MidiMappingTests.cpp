/*
 * Tests MidiMapping on its own: the factory slot table, looking up drums and bars by note,
 * learning a note, reading and writing XML, and changing notes and name while another thread reads
 * them. The slots before index 22 map a note to a lane and articulation. The slots from 22 select
 * bars 0 to 7. When several slots share a note, the lowest slot wins. fromXml is expected to
 * refuse a root with the wrong tag. Otherwise it restores the factory notes and then applies each
 * listed slot.
 */
#include "library/MidiMapping.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Returns null for text that is not well-formed XML, as the last check of
// RefusesAnElementOfAnotherKind expects.
std::unique_ptr<juce::XmlElement> parse (const char* text)
{
    return juce::parseXML (juce::String (text));
}

int noteOf (const MidiMapping& mapping, const char* id)
{
    return mapping.getNote (mapping.indexOfSlot (id));
}
} // namespace

TEST (MidiMapping, StartsWithTheFactoryNotes)
{
    MidiMapping mapping;
    EXPECT_EQ (mapping.getName(), "Default");

    // The factory notes, in slot order.
    const int factoryNotes[] = { 36, 37, 38, 39, 40, 42, 44, 46, 48, 50, 45, 47, 41, 43, 51,
                                 54, 56, 49, 58, 52, 53, 55, 60, 62, 64, 65, 67, 69, 71, 72 };

    for (int i = 0; i < MidiMapping::numSlots; ++i)
    {
        SCOPED_TRACE (mapping.slots[i].id);
        EXPECT_EQ (mapping.getNote (i), factoryNotes[i]);
        EXPECT_EQ (mapping.slots[i].defaultNote, factoryNotes[i]);
        // From slot 22 on, each slot selects bar i − 22 and has no lane.
        EXPECT_EQ (mapping.slots[i].measure, i < 22 ? -1 : i - 22);
        EXPECT_EQ (mapping.slots[i].lane < 0, i >= 22);
    }

    struct Case { int note; bool isDrum; int lane, articulation; int measure; };
    // Notes 60, 64 and 72 select bars 0, 2 and 7. Notes 61, 35 and −1 match no slot.
    const Case cases[] = {
        { 36, true, 0, 0, -1 },  { 37, true, 1, 1, -1 }, { 38, true, 1, 2, -1 }, { 39, true, 1, 0, -1 },
        { 42, true, 2, 3, -1 },  { 46, true, 2, 1, -1 }, { 48, true, 2, 0, -1 }, { 50, true, 2, 2, -1 },
        { 45, true, 3, 1, -1 },  { 43, true, 4, 0, -1 }, { 54, true, 5, 0, -1 }, { 56, true, 5, 1, -1 },
        { 58, true, 6, 0, -1 },  { 55, true, 9, 0, -1 }, { 60, false, 0, 0, 0 }, { 64, false, 0, 0, 2 },
        { 72, false, 0, 0, 7 },  { 61, false, 0, 0, -1 }, { 35, false, 0, 0, -1 }, { -1, false, 0, 0, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "note " << c.note);
        // −5 marks the outputs as unset, and they are checked only when a drum is found.
        int lane = -5, articulation = -5;
        EXPECT_EQ (mapping.findDrumForNote (c.note, lane, articulation), c.isDrum);
        if (c.isDrum)
        {
            EXPECT_EQ (lane, c.lane);
            EXPECT_EQ (articulation, c.articulation);
        }
        EXPECT_EQ (mapping.findMeasureForNote (c.note), c.measure);
    }

    EXPECT_EQ (mapping.indexOfSlot ("snare"), 2);
    EXPECT_EQ (mapping.indexOfSlot ("measure8"), 29);
    // Ids match only with exact case, and the empty id matches nothing.
    EXPECT_EQ (mapping.indexOfSlot ("Snare"), -1);
    EXPECT_EQ (mapping.indexOfSlot (""), -1);
}

TEST (MidiMapping, LearningANoteTakesItFromEveryOtherSlot)
{
    MidiMapping mapping;

    // Two further slots hold 38 as well (possible from a file): learning takes it from both.
    mapping.slots[20].note = 38;
    mapping.slots[25].note = 38;
    mapping.assignNote (0, 38);
    EXPECT_EQ (noteOf (mapping, "kick"), 38);
    EXPECT_EQ (noteOf (mapping, "snare"), -1);
    EXPECT_EQ (noteOf (mapping, "perc2"), -1);
    EXPECT_EQ (noteOf (mapping, "measure4"), -1);
    // snare_2's note 40 is not 38, so learning leaves it alone.
    EXPECT_EQ (noteOf (mapping, "snare_2"), 40);

    int lane = -1, articulation = -1;
    ASSERT_TRUE (mapping.findDrumForNote (38, lane, articulation));
    EXPECT_EQ (lane, 0);

    // -1 clears the slot alone.
    mapping.assignNote (0, -1);
    EXPECT_EQ (noteOf (mapping, "kick"), -1);
    EXPECT_EQ (noteOf (mapping, "sidestick"), 37);
    EXPECT_FALSE (mapping.findDrumForNote (38, lane, articulation));

    // A drum note learned on a bar slot selects that bar and no longer plays its drum.
    mapping.assignNote (mapping.indexOfSlot ("measure2"), 36);
    // Bar slot measure2 selects bar 1. Its old note, 62, now selects nothing.
    EXPECT_EQ (mapping.findMeasureForNote (36), 1);
    EXPECT_EQ (mapping.findMeasureForNote (62), -1);

    // Slots out of range are ignored.
    mapping.assignNote (30, 70);
    mapping.assignNote (-1, 70);
    for (int i = 0; i < MidiMapping::numSlots; ++i)
        EXPECT_NE (mapping.getNote (i), 70);

    mapping.resetToDefaults();
    EXPECT_EQ (noteOf (mapping, "kick"), 36);
    EXPECT_EQ (noteOf (mapping, "measure2"), 62);
}

TEST (MidiMapping, TheLowestSlotWinsWhenTwoHoldTheSameNote)
{
    // tom_2 and ride share 70, and measure5 and measure3 share 80.
    auto xml = parse (R"(<MidiMapping name="Twins"><Slot id="tom_2" note="70"/><Slot id="ride" note="70"/>
                         <Slot id="measure5" note="80"/><Slot id="measure3" note="80"/></MidiMapping>)");
    MidiMapping mapping;
    ASSERT_TRUE (mapping.fromXml (*xml));

    int lane = -1, articulation = -1;
    ASSERT_TRUE (mapping.findDrumForNote (70, lane, articulation));
    // Lane 4, articulation 1 is tom_2, the lower of the two slots holding 70.
    EXPECT_EQ (lane, 4);
    EXPECT_EQ (articulation, 1);
    // measure3 is the lower of the two slots holding 80, and it selects bar 2.
    EXPECT_EQ (mapping.findMeasureForNote (80), 2);
}

TEST (MidiMapping, XmlRoundTripKeepsEveryNoteAndTheName)
{
    MidiMapping source;
    source.setName ("Studio/Kit A");
    source.assignNote (0, 35);
    source.assignNote (5, -1);
    source.assignNote (29, 84);

    auto xml = source.toXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "MidiMapping");
    EXPECT_EQ (xml->getStringAttribute ("name"), "Studio/Kit A");
    ASSERT_EQ (xml->getNumChildElements(), MidiMapping::numSlots);

    for (int i = 0; i < MidiMapping::numSlots; ++i)
    {
        const auto* slot = xml->getChildElement (i);
        EXPECT_EQ (slot->getTagName(), "Slot");
        // Children are written in slot order, each carrying the factory id.
        EXPECT_EQ (slot->getStringAttribute ("id"), juce::String (DEFAULT_MIDI_MAPPING[i].id));
        EXPECT_EQ (slot->getIntAttribute ("note"), source.getNote (i));
    }

    // Through text, as a mapping file stores it.
    auto reparsed = juce::parseXML (xml->toString());
    ASSERT_NE (reparsed, nullptr);

    MidiMapping copy;
    ASSERT_TRUE (copy.fromXml (*reparsed));
    EXPECT_EQ (copy.getName(), "Studio/Kit A");
    for (int i = 0; i < MidiMapping::numSlots; ++i)
        EXPECT_EQ (copy.getNote (i), source.getNote (i)) << DEFAULT_MIDI_MAPPING[i].id;
}

TEST (MidiMapping, ReadsElementsLeniently)
{
    struct Case { const char* what; const char* xml; const char* name; const char* slot; int note; };
    const Case cases[] = {
        { "only kick listed", R"(<MidiMapping name="One"><Slot id="kick" note="35"/></MidiMapping>)", "One", "kick", 35 },
        { "others keep factory notes", R"(<MidiMapping name="One"><Slot id="kick" note="35"/></MidiMapping>)", "One", "snare", 38 },
        { "slot without note unassigns", R"(<MidiMapping name="N"><Slot id="snare"/></MidiMapping>)", "N", "snare", -1 },
        { "missing name", R"(<MidiMapping><Slot id="kick" note="35"/></MidiMapping>)", "Untitled", "kick", 35 },
        { "slot tag in any case", R"(<MidiMapping name="C"><SLOT id="crash" note="57"/></MidiMapping>)", "C", "crash", 57 },
        { "ids are case-sensitive", R"(<MidiMapping name="C"><Slot id="Crash" note="57"/></MidiMapping>)", "C", "crash", 49 },
        { "unknown ids ignored", R"(<MidiMapping name="U"><Slot id="cowbell" note="56"/></MidiMapping>)", "U", "ride_choke", 56 },
        { "later duplicates win", R"(<MidiMapping name="D"><Slot id="kick" note="30"/><Slot id="kick" note="31"/></MidiMapping>)", "D", "kick", 31 },
        { "notes read like atoi", R"(<MidiMapping name="A"><Slot id="kick" note=" 42xyz"/></MidiMapping>)", "A", "kick", 42 },
        { "text that is no number", R"(<MidiMapping name="A"><Slot id="kick" note="abc"/></MidiMapping>)", "A", "kick", 0 },
        { "out of range kept", R"(<MidiMapping name="R"><Slot id="kick" note="300"/></MidiMapping>)", "R", "kick", 300 },
        // 4294967334 is 2^32 + 38: a reader that wraps would make it the snare's note.
        { "beyond the integer range saturates", R"(<MidiMapping name="W"><Slot id="kick" note="4294967334"/></MidiMapping>)", "W", "kick", 2147483647 },
        { "far below it saturates", R"(<MidiMapping name="W"><Slot id="kick" note="-4294967334"/></MidiMapping>)", "W", "kick", -2147483647 - 1 },
        { "other children ignored", R"(<MidiMapping name="O"><Thing id="kick" note="1"/></MidiMapping>)", "O", "kick", 36 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MidiMapping mapping;
        // perc3 is set to 99 before each load. The expected 55 shows that fromXml first restores
        // every factory note.
        mapping.assignNote (mapping.indexOfSlot ("perc3"), 99); // overwritten by the factory reset
        auto xml = parse (c.xml);
        ASSERT_NE (xml, nullptr);
        ASSERT_TRUE (mapping.fromXml (*xml));
        EXPECT_EQ (mapping.getName(), c.name);
        EXPECT_EQ (noteOf (mapping, c.slot), c.note);
        EXPECT_EQ (noteOf (mapping, "perc3"), 55);
    }

    // A note outside 0..127 never matches a real note, however far out it was written.
    for (auto* text : { R"(<MidiMapping name="R"><Slot id="kick" note="300"/></MidiMapping>)",
                        R"(<MidiMapping name="R"><Slot id="kick" note="4294967334"/><Slot id="snare" note="-1"/></MidiMapping>)" })
    {
        SCOPED_TRACE (text);
        MidiMapping mapping;
        auto xml = parse (text);
        // The result is not checked; the lookups below are.
        mapping.fromXml (*xml);
        int lane = -1, articulation = -1;
        EXPECT_FALSE (mapping.findDrumForNote (36, lane, articulation));
        EXPECT_FALSE (mapping.findDrumForNote (38, lane, articulation) && lane == 0) << "the wrapped note";
    }
}

TEST (MidiMapping, RefusesAnElementOfAnotherKind)
{
    // A root whose tag differs only in case, one with another name, and one of another kind.
    for (auto* text : { R"(<midimapping name="X"><Slot id="kick" note="35"/></midimapping>)",
                        R"(<Mapping name="X"><Slot id="kick" note="35"/></Mapping>)",
                        R"(<Beat name="X"/>)" })
    {
        SCOPED_TRACE (text);
        MidiMapping mapping;
        mapping.setName ("Mine");
        mapping.assignNote (0, 30);

        auto xml = parse (text);
        ASSERT_NE (xml, nullptr);
        EXPECT_FALSE (mapping.fromXml (*xml));
        // A refused element changes neither the name nor any note.
        EXPECT_EQ (mapping.getName(), "Mine");
        EXPECT_EQ (mapping.getNote (0), 30);
    }

    // Text that is no XML at all never reaches the mapping.
    EXPECT_EQ (parse ("<MidiMapping name=\"broken\"><Slot id="), nullptr);
}

TEST (MidiMapping, LearningWhileTheMessageThreadLoadsAndSavesIsSafe)
{
    // Run under the thread sanitizer this shows the note table has no data race.
    MidiMapping mapping;
    auto file = mapping.toXml();
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        for (int i = 0; i < 20000; ++i)
        {
            // The reader thread learns notes 30 to 89 in turn, looking drums and bars up between
            // writes.
            mapping.assignNote (i % MidiMapping::numSlots, 30 + i % 60);
            int lane, articulation;
            mapping.findDrumForNote (40 + i % 40, lane, articulation);
            mapping.findMeasureForNote (60 + i % 12);
        }
        done = true;
    });

    // Meanwhile loads, saves and resets repeat until the reader thread is finished.
    while (! done)
    {
        mapping.fromXml (*file);
        auto saved = mapping.toXml();
        EXPECT_EQ (saved->getNumChildElements(), MidiMapping::numSlots);
        mapping.resetToDefaults();
    }

    audio.join();

    for (int i = 0; i < MidiMapping::numSlots; ++i)
    {
        const auto note = mapping.getNote (i);
        // Every value written is −1 or a note from 0 to 127, so any other value would come from an
        // interleaved write.
        EXPECT_TRUE (note == -1 || (note >= 0 && note < 128)) << note;
    }
}

TEST (MidiMapping, TheStateWriterReadsTheNameWhileTheMessageThreadRenamesIt)
{
    // The host may ask for the state on any thread while the user loads or saves a mapping:
    // run under the thread sanitizer this shows the name is never read while it is replaced.
    MidiMapping mapping;
    std::atomic<bool> done { false };
    const juce::StringArray names { "Default", "Live/Pads", "Studio/A rather longer mapping name" };

    std::thread stateWriter ([&]
    {
        while (! done)
        {
            const auto xml = mapping.toXml();
            // Both toXml's attribute and getName must give one of the three names whole.
            EXPECT_TRUE (names.contains (xml->getStringAttribute ("name")));
            EXPECT_TRUE (names.contains (mapping.getName()));
        }
    });

    for (int i = 0; i < 20000; ++i)
    {
        mapping.setName (names[i % names.size()]);
        // Every hundredth rename is followed by a factory reset, so resets race the reader too.
        if (i % 100 == 0)
            mapping.resetToDefaults();
    }

    done = true;
    stateWriter.join();
}
