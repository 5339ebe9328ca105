/*
 * Tests PianoKeyboard at 220 × 100 by calling its mouse handlers directly and reading snapshots.
 * KeyboardFixture owns the keyboard through a unique_ptr and records every onNoteOn and onNoteOff
 * in order. A test can then compare the notes a gesture produced, or let a callback delete the
 * keyboard mid-gesture. The cases cover which key lies under the pointer and the velocity its
 * depth gives, and that a release ends the note that was pressed. They also cover colours by drum
 * role, bar role and press, outlines, labels on the C keys, and an unsized keyboard.
 */
#include "ui/PianoKeyboard.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using WidgetTest::mouseAt;

namespace
{
// 22 white keys of 10 pixels; black keys 6 wide and 60 high, centred on the white boundaries.
constexpr int keyboardWidth = 220;
constexpr int keyboardHeight = 100;
constexpr float whiteWidth = 10.0f;
constexpr float blackHeight = 60.0f;

// Clamps depth to 0 to 1, then maps it linearly onto velocity 20 to 127. Depth 0.5 gives 73.5,
// which lround takes to 74, and 10/60 gives about 37.8, so 38.
int expectedVelocity (float depth)
{
    return (int) std::lround (std::clamp (depth, 0.0f, 1.0f) * 107.0f + 20.0f);
}

struct KeyboardFixture
{
    // The callbacks capture this fixture, so notes land in its vectors; the keyboard lives on the
    // heap so a callback can reset it in the middle of a gesture.
    KeyboardFixture()
    {
        keyboard = std::make_unique<PianoKeyboard>();
        keyboard->setSize (keyboardWidth, keyboardHeight);
        keyboard->onNoteOn = [this] (int note, int velocity) { noteOns.push_back ({ note, velocity }); };
        keyboard->onNoteOff = [this] (int note) { noteOffs.push_back (note); };
    }

    // A press carries the left button; a release carries no button.
    void press (float x, float y) { keyboard->mouseDown (mouseAt (*keyboard, { x, y }, WidgetTest::leftButton)); }
    void release (float x, float y) { keyboard->mouseUp (mouseAt (*keyboard, { x, y })); }

    std::unique_ptr<PianoKeyboard> keyboard;
    std::vector<std::pair<int, int>> noteOns;
    std::vector<int> noteOffs;
};
} // namespace

TEST (PianoKeyboard, ClickPlaysTheKeyUnderTheMouseWithVelocityFromItsDepth)
{
    struct Case { float x, y; int note; float depth; };

    // Depth is y over the full 100-pixel height on a white key and y over 60 on a black key. White
    // key 0 is note 36, so x 8 at y 10 falls on the black key spanning 7 to 13 (37), and x 20 on
    // the black key between D and E (39). x 215 is white key 21 (72), and x 130 is the black key
    // between white keys 12 and 13 (58).
    for (auto c : { Case { 8.0f, 10.0f, 37, 10.0f / blackHeight },   // black key over C and D
                    Case { 8.0f, 70.0f, 36, 0.7f },                   // below the black key: the white C
                    Case { 2.0f, 0.0f, 36, 0.0f },                    // top edge
                    Case { 2.0f, 99.9f, 36, 0.999f },                 // bottom edge
                    Case { 20.0f, 30.0f, 39, 0.5f },                  // black key halfway: about 74
                    Case { 215.0f, 50.0f, 72, 0.5f },                 // last white key
                    Case { 130.0f, 59.0f, 58, 59.0f / blackHeight } }) // A#3 (13 whites below it)
    {
        SCOPED_TRACE (testing::Message() << "click at " << c.x << ", " << c.y);
        KeyboardFixture f;

        f.press (c.x, c.y);

        ASSERT_EQ (f.noteOns.size(), 1u);
        EXPECT_EQ (f.noteOns[0].first, c.note);
        EXPECT_EQ (f.noteOns[0].second, expectedVelocity (c.depth));
        // pressedNotes holds exactly the clicked note while the mouse is down.
        EXPECT_EQ (f.keyboard->pressedNotes, std::set<int> { c.note });
    }

    EXPECT_EQ (expectedVelocity (0.0f), 20);
    EXPECT_EQ (expectedVelocity (1.0f), 127);
}

TEST (PianoKeyboard, ReleaseEndsThePressedNoteWhereverTheMouseIs)
{
    KeyboardFixture f;

    // Press on white key 2 (note 40) and drag to x 120; the drag starts no new note, and the
    // release away from the key still ends 40.
    f.press (25.0f, 80.0f);
    f.keyboard->mouseDrag (mouseAt (*f.keyboard, { 120.0f, 80.0f }, WidgetTest::leftButton));
    f.release (120.0f, 80.0f);

    ASSERT_EQ (f.noteOns.size(), 1u);
    EXPECT_EQ (f.noteOns[0].first, 40);
    EXPECT_EQ (f.noteOffs, std::vector<int> { 40 });
    EXPECT_TRUE (f.keyboard->pressedNotes.empty());

    // A release without a held key does nothing.
    f.release (25.0f, 80.0f);
    EXPECT_EQ (f.noteOffs.size(), 1u);
}

TEST (PianoKeyboard, ReleaseKeepsNotesTheProcessorReported)
{
    KeyboardFixture f;
    // A note put into pressedNotes from outside the mouse handling is not removed when the click's
    // own note ends.
    f.keyboard->pressedNotes.insert (45);

    f.press (25.0f, 80.0f);
    f.release (25.0f, 80.0f);

    EXPECT_EQ (f.keyboard->pressedNotes, std::set<int> { 45 });
}

TEST (PianoKeyboard, ClickOutsideTheKeysPlaysNothing)
{
    KeyboardFixture f;

    // x 221 is past the last key, y 100 is past the bottom row and x -1 is left of the first key;
    // none plays, and the release then has no held note to end.
    f.press (221.0f, 50.0f);
    f.press (50.0f, 100.0f);
    f.press (-1.0f, 50.0f);
    f.release (50.0f, 50.0f);

    EXPECT_TRUE (f.noteOns.empty());
    EXPECT_TRUE (f.noteOffs.empty());
}

TEST (PianoKeyboard, SecondPressReleasesTheHeldNoteFirst)
{
    KeyboardFixture f;

    f.press (25.0f, 80.0f);
    // A press on note 43 while 40 is held ends 40 before starting 43, so noteOffs lists 40 first
    // and the final release ends 43.
    f.press (45.0f, 80.0f);
    f.release (45.0f, 80.0f);

    ASSERT_EQ (f.noteOns.size(), 2u);
    EXPECT_EQ (f.noteOns[1].first, 43);
    EXPECT_EQ (f.noteOffs, (std::vector<int> { 40, 43 }));
    EXPECT_TRUE (f.keyboard->pressedNotes.empty());
}

TEST (PianoKeyboard, NoteCallbacksMayDeleteTheKeyboard)
{
    for (bool onRelease : { false, true })
    {
        SCOPED_TRACE (onRelease);
        KeyboardFixture f;
        auto& keyboard = f.keyboard;

        // The callback resets the fixture's unique_ptr through a reference, deleting the keyboard
        // from inside its own note-on or note-off; after a note-on deletion there is nothing left
        // to release.
        if (onRelease)
            keyboard->onNoteOff = [&keyboard] (int) { keyboard.reset(); };
        else
            keyboard->onNoteOn = [&keyboard] (int, int) { keyboard.reset(); };

        f.press (25.0f, 80.0f);

        if (keyboard != nullptr)
            f.release (25.0f, 80.0f);

        EXPECT_EQ (keyboard, nullptr);
    }
}

TEST (PianoKeyboard, KeyCategoryPrefersDrumNotes)
{
    PianoKeyboard keyboard;
    // Note 40 is both a manual and a bar note and still reports category 1; 41 is only a bar note
    // (2) and 43 is neither (0).
    keyboard.setManualNotes ({ 36, 40 });
    keyboard.setBarNotes ({ { 40, 0 }, { 41, 1 } });

    EXPECT_EQ (keyboard.getKeyCategory (36), 1);
    EXPECT_EQ (keyboard.getKeyCategory (40), 1);
    EXPECT_EQ (keyboard.getKeyCategory (41), 2);
    EXPECT_EQ (keyboard.getKeyCategory (43), 0);
}

TEST (PianoKeyboard, KeysAreColouredByRoleAndPress)
{
    // Notes 40 (white E, pixels 20-30) and 37 (black C#, pixels 7-13, 60 high).
    struct Case { const char* what; std::set<int> drums; std::map<int, int> bars; std::set<int> pressed;
                  juce::uint32 white40; juce::uint32 black37; };

    // Pixel (25, 75) lies in white key 40 below the black keys and (10, 30) in black key 37. A
    // drum role wins over a bar role, and notes outside 36 to 72 change neither key.
    for (const auto& c : { Case { "unmapped", {}, {}, {}, 0xff909090, 0xff323232 },
                           Case { "unmapped pressed", {}, {}, { 40, 37 }, 0xffb0b0b0, 0xff525252 },
                           Case { "drum", { 40, 37 }, {}, {}, 0xffb67172, 0xff4d292a },
                           Case { "drum pressed", { 40, 37 }, {}, { 40, 37 }, 0xffd98a8b, 0xffff4d4d },
                           Case { "bar", {}, { { 40, 2 }, { 37, 3 } }, {}, 0xff727db0, 0xff3d4470 },
                           Case { "bar pressed", {}, { { 40, 2 }, { 37, 3 } }, { 40, 37 }, 0xff5a68a0, 0xff2e3560 },
                           Case { "drum and bar", { 40, 37 }, { { 40, 2 }, { 37, 3 } }, {}, 0xffb67172, 0xff4d292a },
                           Case { "only notes outside the strip", { 28, 100 }, { { 30, 1 } }, { 20 }, 0xff909090, 0xff323232 } })
    {
        SCOPED_TRACE (c.what);
        PianoKeyboard keyboard;
        keyboard.setSize (keyboardWidth, keyboardHeight);
        keyboard.setManualNotes (c.drums);
        keyboard.setBarNotes (c.bars);
        keyboard.pressedNotes = c.pressed;

        const auto image = WidgetTest::snapshot (keyboard);

        EXPECT_EQ (image.getPixelAt (25, 75).getARGB(), c.white40);
        EXPECT_EQ (image.getPixelAt (10, 30).getARGB(), c.black37);
    }
}

TEST (PianoKeyboard, WhiteKeysShowTheirOutline)
{
    PianoKeyboard keyboard;
    keyboard.setSize (keyboardWidth, keyboardHeight);
    keyboard.setManualNotes ({ 40 });

    const auto image = WidgetTest::snapshot (keyboard);

    // Each key's outline lies inside it: D (unmapped) ends at pixel 19, E (drum) starts at 20.
    EXPECT_EQ (image.getPixelAt (19, 80).getARGB(), 0xff777777u);
    EXPECT_EQ (image.getPixelAt (20, 80).getARGB(), 0xff9e5c5du);
    EXPECT_EQ (image.getPixelAt (25, 99).getARGB(), 0xff9e5c5du);
}

TEST (PianoKeyboard, LabelsOnlyTheCKeys)
{
    PianoKeyboard keyboard;
    keyboard.setSize (440, 100); // keys 20 wide leave room for the labels
    const auto image = WidgetTest::snapshot (keyboard);

    // Counts pixels in a 16 × 16 box near the bottom of white key whiteIndex that differ from the
    // colour of an unmapped white key.
    const auto labelPixels = [&image] (int whiteIndex)
    {
        int count = 0;

        for (int y = 80; y < 96; ++y)
            for (int x = whiteIndex * 20 + 3; x < whiteIndex * 20 + 19; ++x)
                count += image.getPixelAt (x, y).getARGB() != 0xff909090u ? 1 : 0;

        return count;
    };

    // White keys 0, 7, 14 and 21 are notes 36, 48, 60 and 72, the C keys.
    for (int c : { 0, 7, 14, 21 })
        EXPECT_GT (labelPixels (c), 0) << "white key " << c;

    for (int other : { 1, 4, 8, 20 })
        EXPECT_EQ (labelPixels (other), 0) << "white key " << other;
}

TEST (PianoKeyboard, EmptyKeyboardPaintsAndIgnoresClicks)
{
    KeyboardFixture f;
    // With zero size, painting must return normally and a press at the origin finds no key, so
    // neither callback fires.
    f.keyboard->setSize (0, 0);

    juce::Image canvas (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (canvas);
    f.keyboard->paint (g);
    f.press (0.0f, 0.0f);
    f.release (0.0f, 0.0f);

    EXPECT_TRUE (f.noteOns.empty());
    EXPECT_TRUE (f.noteOffs.empty());
}
