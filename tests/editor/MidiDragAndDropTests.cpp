#include "EditorFixture.h"

#include "editor/BarMidiExport.h"

namespace
{
struct Note
{
    int note, velocity;
    int onTick, offTick;

    bool operator== (const Note& other) const
    {
        return note == other.note && velocity == other.velocity && onTick == other.onTick && offTick == other.offTick;
    }
};

std::ostream& operator<< (std::ostream& out, const Note& n)
{
    return out << "{note " << n.note << " vel " << n.velocity << " " << n.onTick << ".." << n.offTick << "}";
}

/** The notes of a written file, read back through the framework's own reader. */
std::vector<Note> readNotes (const juce::File& file, short* timeFormat = nullptr, int* numTracks = nullptr)
{
    juce::FileInputStream in (file);
    juce::MidiFile midi;

    if (! in.openedOk() || ! midi.readFrom (in))
        return {};

    if (timeFormat != nullptr)
        *timeFormat = midi.getTimeFormat();

    if (numTracks != nullptr)
        *numTracks = midi.getNumTracks();

    std::vector<Note> notes;
    auto* track = midi.getTrack (0);

    if (track == nullptr)
        return notes;

    for (int i = 0; i < track->getNumEvents(); ++i)
    {
        const auto& on = track->getEventPointer (i)->message;

        if (on.getRawDataSize() != 3 || (on.getRawData()[0] & 0xf0) != 0x90)
            continue;

        // The matching note-off by its raw status, so a note-on of velocity 0 keeps its own.
        int offTick = -1;

        for (int k = i + 1; k < track->getNumEvents() && offTick < 0; ++k)
        {
            const auto& off = track->getEventPointer (k)->message;

            if (off.getRawDataSize() == 3 && (off.getRawData()[0] & 0xf0) == 0x80 && off.getNoteNumber() == on.getNoteNumber())
                offTick = juce::roundToInt (off.getTimeStamp());
        }

        notes.push_back ({ on.getNoteNumber(), (int) on.getRawData()[2], juce::roundToInt (on.getTimeStamp()), offTick });
    }

    return notes;
}

juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

/** A one-bar Standard MIDI File at 960 ticks per quarter with the given notes (note, tick). */
juce::MemoryBlock makeMidiFile (std::initializer_list<std::pair<int, int>> notes)
{
    juce::MidiMessageSequence sequence;

    for (const auto& [note, tick] : notes)
    {
        sequence.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), tick);
        sequence.addEvent (juce::MidiMessage::noteOff (1, note), tick + 120);
    }

    sequence.updateMatchedPairs();
    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (sequence);

    juce::MemoryOutputStream out;
    file.writeTo (out, 0);
    return out.getMemoryBlock();
}
} // namespace

class MidiDragAndDrop : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        processor->clearAllBars();
    }

    /** One hit of the kick lane in a bar, on its first articulation. */
    void kickHit (int bar, int step, float velocity = 1.0f, int substep = 0)
    {
        processor->patterns[bar][0].articulation[step] = 0;
        processor->setSubstepVelocity (bar, 0, step, substep, velocity);
    }

    static juce::MouseEvent dragEvent (juce::Component& component)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, juce::MouseInputSource::defaultPressure,
                                 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, {}, now, 1, true);
    }

    /** Presses midi_drag and moves with the button held: one gesture of that many drag events. */
    void dragGesture (int dragEvents)
    {
        auto& drag = element ("midi_drag");

        if (drag.onMouseDown != nullptr)
            drag.onMouseDown (&drag, dragEvent (drag));

        for (int i = 0; i < dragEvents && drag.onMouseDrag != nullptr; ++i)
            drag.onMouseDrag (&drag, dragEvent (drag));
    }

    /** Drags the midi_drag element out once; the exported file, or an empty File when no drag
        started. */
    juce::File dragOut()
    {
        const auto before = platform.fileDrags.size();

        if (element ("midi_drag").onMouseDrag == nullptr)
            return {};

        dragGesture (1);

        EXPECT_FALSE (editor->dragGuard.load());
        EXPECT_TRUE (editor->pendingDragFile.isEmpty());

        if (platform.fileDrags.size() != before + 1)
            return {};

        const auto& started = platform.fileDrags.back();
        EXPECT_EQ (started.files.size(), 1);
        EXPECT_FALSE (started.canMoveFiles);
        return juce::File (started.files[0]);
    }

    /** Centre of a bar button in editor coordinates. */
    juce::Point<int> centreOf (const char* name)
    {
        auto& button = element (name);
        return editor->getLocalArea (button.getParentComponent(), button.getBounds()).getCentre();
    }

    juce::File writeScratch (const juce::String& name, const juce::MemoryBlock& data)
    {
        const auto file = TestEnvironment::makeTempFolder ("drop").getChildFile (name);
        file.replaceWithData (data.getData(), data.getSize());
        return file;
    }
};

TEST_F (MidiDragAndDrop, BarThreeWithTwoKicksIsAFormatZeroFileAt960Ticks)
{
    processor->currentBar.set (2);
    kickHit (2, 0);
    kickHit (2, 4);

    const auto file = dragOut();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getFileName(), "VORN Measure 3.mid");
    EXPECT_EQ (file.getParentDirectory(), platform.privateTempFolder);

    // Header chunk: "MThd", length 6, format 0, one track, 960 ticks per quarter.
    const auto bytes = fileBytes (file);
    ASSERT_GE (bytes.getSize(), 22u);
    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) b, 4), "MThd");
    const juce::uint8 header[] = { 0, 0, 0, 6, 0, 0, 0, 1, 0x03, 0xc0 };
    EXPECT_EQ (std::memcmp (b + 4, header, sizeof (header)), 0);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) b + 14, 4), "MTrk");
    const juce::uint8 endOfTrack[] = { 0xff, 0x2f, 0x00 };
    EXPECT_EQ (std::memcmp (b + bytes.getSize() - 3, endOfTrack, 3), 0);

    short timeFormat = 0;
    int tracks = 0;
    const auto kick = processor->midiMapping.getNote (processor->midiMapping.indexOfSlot ("kick"));
    // stepTicks = 3840 / 8 = 480, one substep: off half of 480 later.
    EXPECT_EQ (readNotes (file, &timeFormat, &tracks), (std::vector<Note> { { kick, 127, 0, 240 }, { kick, 127, 1920, 2160 } }));
    EXPECT_EQ (timeFormat, 960);
    EXPECT_EQ (tracks, 1);
}

TEST_F (MidiDragAndDrop, BarLengthFollowsSpeedAndTimeSignature)
{
    struct Case
    {
        float speed;
        int numerator, denominator;
        int barTicks;
    };

    // 4 x 960 / speed for 4/4; 3/4 is three quarters. A signature that is not positive counts
    // as 4/4 (the sequencer's rule), never as an endless bar.
    for (const auto c : { Case { 2.0f, 4, 4, 1920 }, Case { 1.0f, 3, 4, 2880 }, Case { 0.5f, 4, 4, 7680 },
                          Case { 1.0f, 6, 8, 2880 }, Case { 1.0f, 4, 0, 3840 }, Case { 1.0f, 4, -4, 3840 },
                          Case { 1.0f, 0, 4, 3840 } })
    {
        SCOPED_TRACE (testing::Message() << c.speed << " " << c.numerator << "/" << c.denominator);
        processor->playbackSpeed.set (c.speed);
        processor->timeSigNumerator.set (c.numerator);
        processor->timeSigDenominator.set (c.denominator);
        processor->clearAllBars();
        processor->currentBar.set (0);
        kickHit (0, 0);
        kickHit (0, 4);

        const int step = c.barTicks / 8;
        EXPECT_EQ (readNotes (dragOut()), (std::vector<Note> { { 36, 127, 0, step / 2 }, { 36, 127, 4 * step, 4 * step + step / 2 } }));
    }
}

TEST_F (MidiDragAndDrop, SwingFeelAndVelocityShapeTheHits)
{
    // Sixteen steps of 240 ticks; swing 1.0 on sixteenths (unit 240): the hit at 240 moves by
    // 0.48 x 240 = 115.2 to 355, the hit at 0 stays.
    processor->setNumSteps (0, 0, 16);
    kickHit (0, 0);
    kickHit (0, 1);
    processor->swingDivision.set (2);
    setParameter ("swing", 1.0f);

    EXPECT_EQ (readNotes (dragOut()), (std::vector<Note> { { 36, 127, 0, 120 }, { 36, 127, 355, 475 } }));

    // Feel 1 moves a hit a quarter substep earlier (clamped at 0); a velocity below 1/127
    // gives a velocity of 0; half velocity gives 63.
    setParameter ("swing", 0.0f);
    processor->clearAllBars();
    kickHit (0, 0);
    processor->setSubstepFeel (0, 0, 0, 0, 1.0f);
    kickHit (0, 2, 0.005f);
    kickHit (0, 4, 0.5f);
    processor->setSubstepFeel (0, 0, 4, 0, 1.0f);

    EXPECT_EQ (readNotes (dragOut()), (std::vector<Note> { { 36, 127, 0, 240 }, { 36, 0, 960, 1200 }, { 36, 63, 1800, 2040 } }));
}

TEST_F (MidiDragAndDrop, NotesComeFromTheMappingOrTheLanesFallback)
{
    const int kickSlot = processor->midiMapping.indexOfSlot ("kick");
    kickHit (0, 0);

    struct Case
    {
        int mappedNote;
        int written;
    };

    // A note outside 0..127 (kept as a file gave it) is never written as a wrapped byte.
    for (const auto c : { Case { 40, 40 }, Case { -1, 36 }, Case { 300, 36 }, Case { 128, 36 }, Case { 127, 127 } })
    {
        SCOPED_TRACE (c.mappedNote);
        processor->midiMapping.slots[kickSlot].note.store (c.mappedNote);
        const auto notes = readNotes (dragOut());
        ASSERT_EQ (notes.size(), 1u);
        EXPECT_EQ (notes[0].note, c.written);
    }
}

TEST_F (MidiDragAndDrop, MutedOrEmptyBarsGiveOneQuietQuarterNote)
{
    kickHit (0, 0);
    processor->patterns[0][1].articulation[2] = 2;
    processor->setSubstepVelocity (0, 1, 2, 0, 1.0f);

    for (int lane = 0; lane < numLanes; ++lane)
        setParameter ("mute_" + juce::String (lane), 1.0f);

    EXPECT_EQ (readNotes (dragOut()), (std::vector<Note> { { 60, 1, 0, 960 } }));

    setParameter ("mute_1", 0.0f);
    EXPECT_EQ (readNotes (dragOut()), (std::vector<Note> { { 38, 127, 960, 1200 } }));
}

TEST_F (MidiDragAndDrop, AnOldExportIsReplacedWholeAndAFailedWriteStartsNoDrag)
{
    kickHit (0, 0);
    const auto target = platform.getPrivateTempFolder().getChildFile ("VORN Measure 1.mid");

    // An earlier export larger than the new one: the new file must not be appended to it.
    juce::MemoryBlock junk (4096);
    junk.fillWith (0x55);
    ASSERT_TRUE (target.replaceWithData (junk.getData(), junk.getSize()));

    ASSERT_EQ (dragOut(), target);
    const auto bytes = fileBytes (target);
    EXPECT_LT (bytes.getSize(), 100u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), 4), "MThd");
    EXPECT_EQ (readNotes (target).size(), 1u);

    // Something that cannot be replaced sits where the file goes: no drag, it stays as it was,
    // and nothing is left behind beside it.
    ASSERT_TRUE (target.deleteFile());
    ASSERT_TRUE (target.createDirectory());
    ASSERT_TRUE (target.getChildFile ("inside").replaceWithText ("keep"));
    const auto drags = platform.fileDrags.size();

    EXPECT_EQ (dragOut(), juce::File());
    EXPECT_EQ (platform.fileDrags.size(), drags);
    EXPECT_TRUE (target.isDirectory());
    EXPECT_EQ (target.getChildFile ("inside").loadFileAsString(), "keep");
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories
                                                                       | juce::File::ignoreHiddenFiles, "*"),
               1);
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*"), 0);

    // No private folder: no file, no drag.
    target.deleteRecursively();
    const auto blocker = TestEnvironment::makeTempFolder ("blocked").getChildFile ("file");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    const auto privateFolder = platform.privateTempFolder;
    platform.privateTempFolder = blocker.getChildFile ("private");
    EXPECT_EQ (dragOut(), juce::File());
    EXPECT_EQ (platform.fileDrags.size(), drags);
    platform.privateTempFolder = privateFolder;
}

TEST_F (MidiDragAndDrop, AnOldExportThatCannotBeReplacedIsTriedOncePerGesture)
{
    kickHit (0, 0);
    const auto target = platform.getPrivateTempFolder().getChildFile ("VORN Measure 1.mid");

    struct Case
    {
        const char* what;
        bool folderInTheWay; // else another program holds the old file: the replace is refused
    };

    for (const auto c : { Case { "held open", false }, Case { "folder in the way", true } })
    {
        SCOPED_TRACE (c.what);
        target.deleteRecursively();

        if (c.folderInTheWay)
            ASSERT_TRUE (target.createDirectory() && target.getChildFile ("inside").replaceWithText ("keep"));
        else
            ASSERT_TRUE (target.replaceWithText ("old export"));

        platform.fileReplaceWorks = c.folderInTheWay;
        platform.fileReplaceAttempts = 0;
        const auto drags = platform.fileDrags.size();

        // However many drag events the gesture brings: one attempt, no drag, nothing left over.
        dragGesture (6);
        EXPECT_EQ (platform.fileReplaceAttempts, 1);
        EXPECT_EQ (platform.fileDrags.size(), drags);
        EXPECT_FALSE (editor->dragGuard.load());
        EXPECT_TRUE (editor->pendingDragFile.isEmpty());
        EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*"), c.folderInTheWay ? 0 : 1);

        if (c.folderInTheWay)
            EXPECT_EQ (target.getChildFile ("inside").loadFileAsString(), "keep");
        else
            EXPECT_EQ (target.loadFileAsString(), "old export");

        // The next press tries again, once.
        dragGesture (3);
        EXPECT_EQ (platform.fileReplaceAttempts, 2);
        EXPECT_EQ (platform.fileDrags.size(), drags);
    }

    // Once the old file lets go, the next gesture exports and starts one drag, however long it runs.
    target.deleteRecursively();
    platform.fileReplaceWorks = true;
    platform.fileReplaceAttempts = 0;
    const auto drags = platform.fileDrags.size();
    dragGesture (6);
    EXPECT_EQ (platform.fileReplaceAttempts, 1);
    ASSERT_EQ (platform.fileDrags.size(), drags + 1);
    EXPECT_EQ (readNotes (target).size(), 1u);
}

TEST_F (MidiDragAndDrop, OneGestureStartsOneExport)
{
    kickHit (0, 0);
    editor->dragGuard.store (true);

    const auto drags = platform.fileDrags.size();
    editor->exportMidiDrag (dragEvent (*editor));
    EXPECT_EQ (platform.fileDrags.size(), drags);
    EXPECT_TRUE (editor->dragGuard.load());

    // The drag ended: the editor's window comes to the front through a safe pointer.
    editor->dragGuard.store (false);
    ASSERT_TRUE (dragOut().existsAsFile());
    ASSERT_TRUE (platform.fileDrags.back().onFinished != nullptr);
    EXPECT_EQ (platform.fileDrags.back().source, editor.get());
    platform.fileDrags.back().onFinished();
    editor.reset();
    platform.fileDrags.back().onFinished();
}

TEST_F (MidiDragAndDrop, OnlyMidiFilesInterestTheEditor)
{
    struct Case
    {
        juce::StringArray files;
        bool interested;
    };

    for (const auto& c : { Case { { "/a/song.mid" }, true }, Case { { "/a/song.MIDI" }, true },
                           Case { { "/a/notes.txt", "/a/b.Mid" }, true }, Case { { "/a/notes.txt" }, false },
                           Case { { "/a/mid" }, false }, Case { {}, false } })
    {
        SCOPED_TRACE (c.files.joinIntoString (","));
        EXPECT_EQ (editor->isInterestedInFileDrag (c.files), c.interested);
    }
}

TEST_F (MidiDragAndDrop, ADroppedFileFillsTheBarUnderThePointerOrTheShownBar)
{
    const auto song = writeScratch ("song.MID", makeMidiFile ({ { 36, 0 }, { 38, 1920 } }));
    processor->currentBar.set (1);
    processor->beatModified.store (false);

    const auto onBar5 = centreOf ("btn_bar5");
    editor->filesDropped ({ song.getFullPathName() }, onBar5.x, onBar5.y);

    EXPECT_GT (processor->patterns[4][0].substeps[0][0].velocity.get(), 0.0f);
    EXPECT_FLOAT_EQ (processor->patterns[1][0].substeps[0][0].velocity.get(), 0.0f);
    EXPECT_TRUE (processor->beatModified.load());

    // Between the bar buttons (above them): the shown bar.
    const auto area = editor->getLocalArea (element ("btn_bar1").getParentComponent(), element ("btn_bar1").getBounds());
    editor->filesDropped ({ song.getFullPathName() }, area.getX(), area.getY() - 1);
    EXPECT_GT (processor->patterns[1][0].substeps[0][0].velocity.get(), 0.0f);

    // Every bar button's own area maps to its bar: its top-left corner in, its far corner out.
    for (int k = 1; k <= 8; ++k)
    {
        auto& button = element ("btn_bar" + juce::String (k));
        const auto r = editor->getLocalArea (button.getParentComponent(), button.getBounds());
        EXPECT_EQ (editor->barAtEditorPoint (r.getX(), r.getY()), k - 1) << k;
        EXPECT_NE (editor->barAtEditorPoint (r.getRight(), r.getBottom()), k - 1) << k;
    }
}

TEST_F (MidiDragAndDrop, DropsOfFoldersTextOrOversizedFilesChangeNothing)
{
    const auto folder = TestEnvironment::makeTempFolder ("drops");
    const auto folderNamedMid = folder.getChildFile ("folder.mid");
    ASSERT_TRUE (folderNamedMid.createDirectory());
    const auto text = folder.getChildFile ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("hello"));

    // A valid bar followed by padding beyond 16 MB: it would import if it were read.
    auto big = makeMidiFile ({ { 36, 0 } });
    big.setSize (17 * 1024 * 1024, true);
    const auto oversized = writeScratch ("big.mid", big);

    const auto onBar1 = centreOf ("btn_bar1");

    for (const auto& files : { juce::StringArray { folderNamedMid.getFullPathName() }, juce::StringArray { text.getFullPathName() },
                               juce::StringArray { oversized.getFullPathName() }, juce::StringArray { "relative.mid", "" } })
    {
        SCOPED_TRACE (files[0]);
        editor->filesDropped (files, onBar1.x, onBar1.y);
        EXPECT_FLOAT_EQ (processor->patterns[0][0].substeps[0][0].velocity.get(), 0.0f);
        EXPECT_FALSE (processor->beatModified.load());
    }

    // Only the first existing MIDI file of a drop is used: an unreadable one ends the drop.
    const auto broken = writeScratch ("broken.mid", juce::MemoryBlock ("not midi", 8));
    const auto good = writeScratch ("good.mid", makeMidiFile ({ { 36, 0 } }));
    editor->filesDropped ({ text.getFullPathName(), broken.getFullPathName(), good.getFullPathName() }, onBar1.x, onBar1.y);
    EXPECT_FLOAT_EQ (processor->patterns[0][0].substeps[0][0].velocity.get(), 0.0f);

    editor->filesDropped ({ folderNamedMid.getFullPathName(), good.getFullPathName() }, onBar1.x, onBar1.y);
    EXPECT_GT (processor->patterns[0][0].substeps[0][0].velocity.get(), 0.0f);
}
