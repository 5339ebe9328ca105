/*
 * Lays out and paints a keyboard from note 36 to note 72 and turns mouse presses into note
 * callbacks. layoutKeys rebuilds the key list from the current size before each paint and each
 * press, white keys first and black keys after, and findKeyAt relies on that order. Each key takes
 * its colours from the category getKeyCategory gives, with the pressed colour while its note is in
 * pressedNotes. A press records currentNote and calls onNoteOn; releaseHeldNote undoes that and
 * calls onNoteOff.
 */
#include "ui/PianoKeyboard.h"

#include <algorithm>
#include <array>

namespace
{
// Indexed by note % 12 with C at 0; isBlackNote is only called for notes 36..72, so the index
// stays in range.
constexpr std::array<bool, 12> isBlackPitchClass { false, true, false, true, false, false,
                                                   true, false, true, false, true, false };

/** Fill, fill while pressed and outline of one key kind and category. */
struct KeyColours
{
    juce::uint32 fill;
    juce::uint32 pressed;
    juce::uint32 outline;
};

// Indexed by key category: unmapped, drum note, bar-switch note.
constexpr std::array<KeyColours, 3> whiteKeyColours { { { 0xff909090, 0xffb0b0b0, 0xff777777 },
                                                        { 0xffb67172, 0xffd98a8b, 0xff9e5c5d },
                                                        { 0xff727db0, 0xff5a68a0, 0xff5f6a9a } } };
constexpr std::array<KeyColours, 3> blackKeyColours { { { 0xff323232, 0xff525252, 0xff222222 },
                                                        { 0xff4d292a, 0xffff4d4d, 0xff3a1e1f },
                                                        { 0xff3d4470, 0xff2e3560, 0xff2e3460 } } };
constexpr std::array<juce::uint32, 3> labelColours { 0xff444444, 0x99ffffff, 0xccffffff };

// Notes 36..72 hold 22 white keys, so each takes 1/22 of the width; black keys are 0.6 of a white
// key wide and 0.6 of the height tall.
constexpr float whiteKeyShare = 0.045454547f; // one of the 22 white keys
constexpr float blackKeyWidthShare = 0.6f;
constexpr float blackKeyHeightShare = 0.6f;
constexpr float blackKeyCornerRadius = 2.0f;
// Velocity runs from 20 at the top edge of a key to 20 + 107 = 127 at its bottom.
constexpr int lowestVelocity = 20;
constexpr int velocitySpan = 107;

bool isBlackNote (int note)
{
    return isBlackPitchClass[(size_t) (note % 12)];
}

// The half-pixel inset keeps fills and 1-pixel strokes inside the key's bounds; a key under one
// pixel wide or tall gets a zero-size rectangle rather than a negative one.
juce::Rectangle<float> insetByHalfPixel (const PianoKeyboard::Key& key)
{
    return { key.x + 0.5f, key.y + 0.5f, std::max (key.width - 1.0f, 0.0f), std::max (key.height - 1.0f, 0.0f) };
}
} // namespace

void PianoKeyboard::setManualNotes (const std::set<int>& notes)
{
    manualNotes = notes;
    repaint();
}

void PianoKeyboard::setBarNotes (const std::map<int, int>& notes)
{
    barNotes = notes;
    repaint();
}

void PianoKeyboard::setNoteInfo (const std::map<int, std::pair<int, int>>& info)
{
    noteInfo = info;
}

void PianoKeyboard::setLabelTypeface (juce::Typeface::Ptr typeface)
{
    labelTypeface = std::move (typeface);
}

// A note in both sets is treated as a drum note.
int PianoKeyboard::getKeyCategory (int note) const
{
    if (manualNotes.count (note) != 0)
        return 1;

    return barNotes.count (note) != 0 ? 2 : 0;
}

void PianoKeyboard::layoutKeys()
{
    const auto w = (float) getWidth() * whiteKeyShare;
    const auto h = (float) getHeight();

    keys.clear();
    keys.reserve ((size_t) (highestNote - lowestNote + 1));

    int whiteIndex = 0;

    for (int note = lowestNote; note <= highestNote; ++note)
        if (! isBlackNote (note))
            keys.push_back ({ note, false, (float) whiteIndex++ * w, 0.0f, w, h });

    // A black key sits centred on the boundary between its two white neighbours.
    whiteIndex = 0;

    // whiteIndex counts the white keys below this note, so the black key is centred on x =
    // whiteIndex × w; note 37 has whiteIndex 1 and spans 0.7w to 1.3w.
    for (int note = lowestNote; note <= highestNote; ++note)
    {
        if (! isBlackNote (note))
            ++whiteIndex;
        else
            keys.push_back ({ note, true, (float) whiteIndex * w - 0.5f * blackKeyWidthShare * w, 0.0f,
                              blackKeyWidthShare * w, blackKeyHeightShare * h });
    }
}

void PianoKeyboard::paint (juce::Graphics& g)
{
    layoutKeys();

    // White keys are painted in this first pass and black keys in the second, so black keys land
    // on top.
    for (const auto& key : keys)
    {
        if (key.isBlack)
            continue;

        const auto category = getKeyCategory (key.note);
        const auto& colours = whiteKeyColours[(size_t) category];
        const bool pressed = pressedNotes.count (key.note) != 0;

        g.setColour (juce::Colour (pressed ? colours.pressed : colours.fill));
        g.fillRect (insetByHalfPixel (key));
        g.setColour (juce::Colour (colours.outline));
        g.drawRect (juce::Rectangle<float> (key.x, key.y, key.width, key.height), 1.0f);

        const juce::Rectangle<float> labelArea (key.x + 3.0f, key.y + key.height - 20.0f, key.width - 3.0f, 16.0f);

        if (key.note % 12 == 0 && labelArea.getWidth() > 0.0f)
        {
            g.setColour (juce::Colour (labelColours[(size_t) category]));
            g.setFont (labelTypeface != nullptr ? juce::Font (labelTypeface).withHeight (9.0f) : juce::Font (9.0f));
            // Octave numbering puts note 36 at C1 and note 60 at C3 (60 / 12 - 2 = 3).
            g.drawText ("C" + juce::String (key.note / 12 - 2), labelArea, juce::Justification::bottomLeft, false);
        }
    }

    for (const auto& key : keys)
    {
        if (! key.isBlack)
            continue;

        const auto& colours = blackKeyColours[(size_t) getKeyCategory (key.note)];
        const bool pressed = pressedNotes.count (key.note) != 0;

        g.setColour (juce::Colour (pressed ? colours.pressed : colours.fill));
        g.fillRoundedRectangle (key.x, key.y, key.width, key.height, blackKeyCornerRadius);
        g.setColour (juce::Colour (colours.outline));
        g.drawRoundedRectangle (insetByHalfPixel (key), blackKeyCornerRadius, 1.0f);
    }
}

// The reverse loop walks the black keys layoutKeys appends last and stops at the first white key;
// the half-open bounds give a point on a shared edge to the right-hand key.
const PianoKeyboard::Key* PianoKeyboard::findKeyAt (juce::Point<float> position) const
{
    const auto contains = [position] (const Key& key)
    {
        return position.x >= key.x && position.x < key.x + key.width
            && position.y >= key.y && position.y < key.y + key.height;
    };

    // Black keys lie over the white ones, so they are tried first.
    for (auto it = keys.rbegin(); it != keys.rend() && it->isBlack; ++it)
        if (contains (*it))
            return &*it;

    for (const auto& key : keys)
        if (! key.isBlack && contains (key))
            return &key;

    return nullptr;
}

void PianoKeyboard::mouseDown (const juce::MouseEvent& e)
{
    // Laid out again so a press before the first paint or after a resize hits the current
    // rectangles.
    layoutKeys();

    const auto* key = findKeyAt (e.position);

    if (key == nullptr)
        return;

    const auto note = key->note;
    // A key that was hit has a positive height, so the division is safe.
    const auto depth = juce::jlimit (0.0f, 1.0f, (e.position.y - key->y) / key->height);
    // A press at the top of a key gives 20, halfway down 73.5 rounded to 74, at the bottom 127.
    const auto velocity = juce::roundToInt (depth * (float) velocitySpan + (float) lowestVelocity);

    // A second button pressed while a key is held would otherwise leave that note sounding.
    if (currentNote != -1)
    {
        // The SafePointer tells whether onNoteOff deleted this keyboard; if it did, no member may
        // be touched.
        juce::Component::SafePointer<PianoKeyboard> self (this);
        releaseHeldNote();

        if (self == nullptr)
            return;
    }

    currentNote = note;
    pressedNotes.insert (note);
    repaint();

    if (onNoteOn)
    {
        // A copy is called, so the callback may reassign onNoteOn or delete the keyboard while it
        // runs.
        auto callback = onNoteOn;
        callback (note, velocity);
    }
}

void PianoKeyboard::mouseUp (const juce::MouseEvent&)
{
    releaseHeldNote();
}

void PianoKeyboard::releaseHeldNote()
{
    if (currentNote == -1)
        return;

    // Cleared before the callback, which may delete the keyboard.
    const auto note = std::exchange (currentNote, -1);
    pressedNotes.erase (note);
    repaint();

    if (onNoteOff)
    {
        auto callback = onNoteOff;
        callback (note);
    }
}
