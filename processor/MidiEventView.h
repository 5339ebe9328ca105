#pragma once

#include <juce_core/juce_core.h>

/** The bytes of one MIDI buffer event, read in place. The audio callback reads events through
    this rather than juce::MidiMessage, whose copy of a long event (SysEx) allocates.

    Channel messages shorter than their status byte requires answer false to every test. */
struct MidiEventView
{
    const juce::uint8* data = nullptr;
    int numBytes = 0;

    MidiEventView (const juce::uint8* bytes, int size) noexcept : data (bytes), numBytes (size) {}

    int kind() const noexcept               { return numBytes > 0 ? (data[0] & 0xf0) : 0; }
    bool hasDataBytes (int n) const noexcept { return numBytes > n; }

    bool isNoteOn() const noexcept          { return kind() == 0x90 && hasDataBytes (2) && data[2] != 0; }

    /** A note-off, or a note-on of velocity 0. */
    bool isNoteOff() const noexcept
    {
        return hasDataBytes (2) && (kind() == 0x80 || (kind() == 0x90 && data[2] == 0));
    }

    bool isControllerOfType (int controller) const noexcept
    {
        return kind() == 0xb0 && hasDataBytes (2) && data[1] == controller;
    }

    bool isPitchWheel() const noexcept      { return kind() == 0xe0 && hasDataBytes (2); }

    int getNoteNumber() const noexcept      { return data[1]; }
    int getVelocity() const noexcept        { return data[2]; }
    int getControllerValue() const noexcept { return data[2]; }
    int getPitchWheelValue() const noexcept { return data[1] | (data[2] << 7); }
};
