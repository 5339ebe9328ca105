/*
 * Keeps thirty slots, each pairing a fixed description copied from the factory table with an
 * atomic note. findDrumForNote scans only the drum slots (0..21), and findMeasureForNote scans
 * only the bar slots (22..29). assignNote moves a note into one slot by clearing it from every
 * other slot first. toXml and fromXml save and load the notes by slot id, and fromXml starts from
 * the factory notes. The name sits apart from the notes, behind its own spin lock.
 */
#include "library/MidiMapping.h"

#include "library/LibraryXml.h"

MidiMapping::MidiMapping()
{
    // Each slot is copied field by field because the atomic note cannot be copied; it can only be
    // stored.
    for (int i = 0; i < numSlots; ++i)
    {
        const auto& row = DEFAULT_MIDI_MAPPING[i];
        auto& slot = slots[i];
        slot.id = row.id;
        slot.lane = row.lane;
        slot.articulation = row.articulation;
        slot.measure = row.measure;
        slot.defaultNote = row.defaultNote;
        slot.note.store (row.defaultNote);
    }
}

void MidiMapping::resetToDefaults()
{
    for (auto& slot : slots)
        slot.note.store (slot.defaultNote);

    setName ("Default");
}

// Scans in table order and stops at the first match, so with duplicates (which fromXml can load)
// the lower slot wins. For example, note 38 finds "snare" and gives lane 1, articulation 2.
bool MidiMapping::findDrumForNote (int note, int& lane, int& articulation) const noexcept
{
    for (int i = 0; i < numDrumSlots; ++i)
    {
        if (slots[i].note.load (std::memory_order_relaxed) == note)
        {
            lane = slots[i].lane;
            articulation = slots[i].articulation;
            return true;
        }
    }

    return false;
}

int MidiMapping::findMeasureForNote (int note) const noexcept
{
    // Bar slots start right after the drum slots. For example, note 64 matches slot 24
    // ("measure3") and gives bar 2.
    for (int i = numDrumSlots; i < numSlots; ++i)
        if (slots[i].note.load (std::memory_order_relaxed) == note)
            return slots[i].measure;

    return -1;
}

// For example, learning note 38 for slot 0 clears "snare" (slot 2) to -1 and then stores 38 in
// slot 0. A negative note skips the clearing and is stored in the slot alone.
void MidiMapping::assignNote (int slot, int note) noexcept
{
    if (slot < 0 || slot >= numSlots)
        return;

    if (note >= 0)
    {
        for (int i = 0; i < numSlots; ++i)
        {
            if (i == slot)
                continue;

            // Only a slot that still holds the note is cleared, so a note a concurrent load
            // just stored there is left alone.
            auto expected = note;
            // `expected` is declared again for each slot because a failed exchange overwrites it
            // with the slot's current note.
            slots[i].note.compare_exchange_strong (expected, -1);
        }
    }

    // The note is stored only after the other slots are cleared, so once it lands here no other
    // slot still matches it from this call.
    slots[slot].note.store (note);
}

// The match is exact and case-sensitive, unlike the tag check in fromXml.
int MidiMapping::indexOfSlot (const juce::String& id) const
{
    for (int i = 0; i < numSlots; ++i)
        if (id == slots[i].id)
            return i;

    return -1;
}

int MidiMapping::getNote (int slot) const noexcept
{
    if (slot < 0 || slot >= numSlots)
        return -1;

    return slots[slot].note.load();
}

// Each note is loaded on its own, so a note learned during the save may show in some slots and not
// in others. Unassigned slots are written too, with note -1.
std::unique_ptr<juce::XmlElement> MidiMapping::toXml() const
{
    auto xml = std::make_unique<juce::XmlElement> ("MidiMapping");
    xml->setAttribute ("name", getName());

    for (const auto& slot : slots)
    {
        auto* element = xml->createNewChildElement ("Slot");
        element->setAttribute ("id", slot.id);
        element->setAttribute ("note", (int) slot.note.load());
    }

    return xml;
}

bool MidiMapping::fromXml (const juce::XmlElement& xml)
{
    if (xml.getTagName() != "MidiMapping")
        return false;

    // Resetting first gives every slot without a Slot element its factory note. The element's name
    // then replaces "Default", and a missing name becomes "Untitled".
    resetToDefaults();
    setName (xml.getStringAttribute ("name", "Untitled"));

    for (auto* child : xml.getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase ("Slot"))
            continue;

        const auto index = indexOfSlot (child->getStringAttribute ("id"));

        if (index >= 0)
            slots[index].note.store (LibraryXml::readInt (*child, "note", -1));
    }

    return true;
}

// The name is returned as a copy made under the lock, so a caller never holds the shared string.
juce::String MidiMapping::getName() const
{
    const juce::SpinLock::ScopedLockType lock (nameLock);
    return name;
}

// The copy is made before the lock is taken, so the critical section is only the swap.
void MidiMapping::setName (const juce::String& newName)
{
    // The old text is released after the lock is let go.
    auto replaced = newName;

    {
        const juce::SpinLock::ScopedLockType lock (nameLock);
        std::swap (name, replaced);
    }
}
