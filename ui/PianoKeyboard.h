#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

/** The keyboard strip of the keyboard drawer: three octaves from note 36 to note 72.

    Each key is coloured by its role in the current MIDI mapping (drum note, bar-switch note or
    unmapped), pressed keys are drawn lighter and the C keys carry octave labels. A press turns
    into a note-on whose velocity follows the vertical position on the key, the release into
    the matching note-off; a press plays one note until its release, however the mouse moves.

    The editor owns it, hands it the mapped notes whenever the mapping changes, writes
    pressedNotes as the processor reports notes and plays the notes it reports. Message thread
    only.
*/
class PianoKeyboard : public juce::Component
{
public:
    struct Key
    {
        int note;
        bool isBlack;
        float x;
        float y;
        float width;
        float height;
    };

    static constexpr int lowestNote = 36;
    static constexpr int highestNote = 72;

    PianoKeyboard() = default;

    std::function<void (int note, int velocity)> onNoteOn;
    std::function<void (int note)> onNoteOff;

    void setManualNotes (const std::set<int>& notes);
    void setBarNotes (const std::map<int, int>& notes);
    void setNoteInfo (const std::map<int, std::pair<int, int>>& info);
    void setLabelTypeface (juce::Typeface::Ptr typeface);

    /** 1 for a drum note, else 2 for a bar-switch note, else 0. */
    int getKeyCategory (int note) const;

    /** Rebuilds the key rectangles from the component size: the 22 white keys in note order,
        then the 15 black keys in note order. */
    void layoutKeys();

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    std::vector<Key> keys;
    std::set<int> manualNotes;
    std::map<int, int> barNotes;
    std::map<int, std::pair<int, int>> noteInfo;

public:
    /** Notes drawn pressed: the key held by the mouse and the notes the editor adds and removes
        as the processor plays them (the editor repaints after each change). */
    std::set<int> pressedNotes;

private:
    const Key* findKeyAt (juce::Point<float> position) const;
    void releaseHeldNote();

    int currentNote = -1;
    juce::Typeface::Ptr labelTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoKeyboard)
};
