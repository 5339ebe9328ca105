#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** The factory row of one MIDI mapping slot. */
struct MidiMappingDefault
{
    const char* id;
    int lane;         ///< drum lane 0..9; -1 for bar slots
    int articulation; ///< articulation index within the lane; -1 for bar slots
    int measure;      ///< bar 0..7 for bar slots; -1 for drum slots
    int defaultNote;
};

/** One slot of the mapping: its fixed description and the note assigned to it (-1 when none).
    The note is the only field that ever changes; it is atomic because the audio thread reads
    and learns notes while the message thread loads, resets and saves the mapping. */
struct MidiMappingSlot
{
    const char* id = "";
    int32_t lane = -1;
    int32_t articulation = -1;
    int32_t measure = -1;
    int32_t defaultNote = -1;
    std::atomic<int32_t> note { -1 };
};

/** The factory mapping: drum slots 0..21, bar slots 22..29, in file and display order. */
constexpr MidiMappingDefault DEFAULT_MIDI_MAPPING[30] = {
    { "kick", 0, 0, -1, 36 },
    { "sidestick", 1, 1, -1, 37 },
    { "snare", 1, 2, -1, 38 },
    { "snare_roll", 1, 0, -1, 39 },
    { "snare_2", 1, 2, -1, 40 },
    { "tight_hat", 2, 3, -1, 42 },
    { "tight_hat_2", 2, 3, -1, 44 },
    { "loose_hat", 2, 1, -1, 46 },
    { "open_hat", 2, 0, -1, 48 },
    { "stomp_hat", 2, 2, -1, 50 },
    { "tom_1", 3, 1, -1, 45 },
    { "tom_1_roll", 3, 0, -1, 47 },
    { "tom_2", 4, 1, -1, 41 },
    { "tom_2_roll", 4, 0, -1, 43 },
    { "ride", 5, 2, -1, 51 },
    { "ride_bell", 5, 0, -1, 54 },
    { "ride_choke", 5, 1, -1, 56 },
    { "crash", 6, 1, -1, 49 },
    { "crash_choke", 6, 0, -1, 58 },
    { "perc1", 7, 0, -1, 52 },
    { "perc2", 8, 0, -1, 53 },
    { "perc3", 9, 0, -1, 55 },
    { "measure1", -1, -1, 0, 60 },
    { "measure2", -1, -1, 1, 62 },
    { "measure3", -1, -1, 2, 64 },
    { "measure4", -1, -1, 3, 65 },
    { "measure5", -1, -1, 4, 67 },
    { "measure6", -1, -1, 5, 69 },
    { "measure7", -1, -1, 6, 71 },
    { "measure8", -1, -1, 7, 72 },
};

/** Which MIDI note plays which drum articulation and which notes switch between the 8 bars:
    30 named slots, each holding one note.

    The audio thread looks notes up (findDrumForNote, findMeasureForNote) and learns them
    (assignNote) while the message thread may reset, load (fromXml) or save (toXml) the
    mapping: every slot's note is a lock-free atomic, so none of these ever waits or sees a
    torn note. The name is written on the message thread and read by the state writer on any
    thread: it is replaced and copied under its own lock, which the audio thread never takes.
*/
class MidiMapping
{
public:
    static constexpr int numSlots = 30;
    static constexpr int numDrumSlots = 22;

    MidiMapping();

    /** Every note back to its factory note; name "Default". */
    void resetToDefaults();

    /** The lane and articulation of the first drum slot holding `note`; false when none. */
    bool findDrumForNote (int note, int& lane, int& articulation) const noexcept;

    /** The bar of the first bar slot holding `note`; -1 when none. */
    int findMeasureForNote (int note) const noexcept;

    /** MIDI learn: a note of 0 or more is first taken from every other slot; -1 clears the slot
        alone. Slots outside 0..29 are ignored. Audio thread or message thread. */
    void assignNote (int slot, int note) noexcept;

    /** The slot whose id equals `id` exactly; -1 when none. */
    int indexOfSlot (const juce::String& id) const;

    /** The note of a slot; -1 for a slot outside 0..29. */
    int getNote (int slot) const noexcept;

    /** The "MidiMapping" element: attribute name, then one "Slot" (id, note) per slot. */
    std::unique_ptr<juce::XmlElement> toXml() const;

    /** Reads a "MidiMapping" element leniently: factory notes first, then the named slots'
        notes as written (unknown ids ignored, a slot without a note unassigned; a note beyond
        the integer range saturates, so it stays out of range and never matches). An element
        with any other tag changes nothing and gives false. */
    bool fromXml (const juce::XmlElement& xml);

    /** The mapping's library name ("Default" for the factory mapping). Any thread. */
    juce::String getName() const;

    /** Replaces the name in one step. */
    void setName (const juce::String& newName);

    MidiMappingSlot slots[numSlots];

private:
    mutable juce::SpinLock nameLock;
    juce::String name { "Default" };

    JUCE_DECLARE_NON_COPYABLE (MidiMapping)
};
