/*
 * Covers how the editor lists and steps through kits and beats: natural name ordering, category
 * menu building, the step buttons, the selection menus and the lock toggles. The Browsing fixture
 * deletes the kit and beat folders around each test and writes stub files into them. It sets
 * processor state under snapshotLock and drives elements through their onClick and onMouseDown
 * callbacks. After a click that may load, tests call waitForLoad before reading kit or beat names.
 */
#include "HandlerTestSupport.h"

#include "editor/NaturalNameOrder.h"

#include <algorithm>

using namespace HandlerTestSupport;

namespace
{
/** An editor over empty kit and beat folders, removed again after the test. */
class Browsing : public EditorFixture
{
protected:
    void SetUp() override
    {
        // Cleared before the base SetUp, so nothing left from an earlier run is there when the
        // editor is created.
        clearLibrary();
        EditorFixture::SetUp();
    }

    void TearDown() override
    {
        // The editor is torn down first, then the folders are removed.
        EditorFixture::TearDown();
        clearLibrary();
    }

    static void clearLibrary()
    {
        PluginProcessor::getKitsFolder().deleteRecursively();
        PluginProcessor::getBeatsFolder().deleteRecursively();
    }

    // Files hold only a minimal root element; names with "/" give paths in subfolders, which show
    // up as categories.
    static void writeKits (const juce::StringArray& names)
    {
        for (const auto& name : names)
            writeFile (PluginProcessor::getKitsFolder().getChildFile (name + ".kit"), "<Kit/>");
    }

    static void writeBeats (const juce::StringArray& names)
    {
        for (const auto& name : names)
            writeFile (PluginProcessor::getBeatsFolder().getChildFile (name + ".beat"), "<Beat/>");
    }

    void setCurrentKit (const juce::File& file)
    {
        // Written under snapshotLock, like every processor name or file this fixture sets.
        const juce::ScopedLock lock (processor->snapshotLock);
        processor->kitFile = file;
    }

    void setCurrentBeat (const juce::File& file)
    {
        const juce::ScopedLock lock (processor->snapshotLock);
        processor->beatFile = file;
    }

    void click (const juce::String& name)
    {
        auto& e = element (name);
        // An ASSERT in a void helper returns only from click, so the calling test goes on.
        ASSERT_TRUE (e.onClick) << name;
        e.onClick (&e, 1.0f);
    }

    DropdownMenu* pressMenuField (const juce::String& name)
    {
        auto& e = element (name);
        // EXPECT rather than ASSERT, since gtest's ASSERT needs a void function; returns whatever
        // menu is open, or nullptr.
        EXPECT_TRUE (e.onMouseDown) << name;

        if (e.onMouseDown)
            e.onMouseDown (&e, mouseAtCentre (e));

        return findOpenMenu (*editor);
    }
};

DropdownMenu::Item itemAt (const std::vector<DropdownMenu::Item>& items, size_t index)
{
    // An out-of-range index yields a default Item, so a short list fails the check instead of
    // reading past the end.
    return index < items.size() ? items[index] : DropdownMenu::Item {};
}
} // namespace

TEST (NaturalNameOrder, NumberedNamesComeFirstInNumericOrderThenTextIgnoringCase)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool less;
    };

    const Case cases[] = {
        { "2 Rock", "10 Funk", true },  { "10 Funk", "2 Rock", false },
        { "10 Funk", "Alt", true },     { "Alt", "10 Funk", false },
        { "Alt", "brush", true },       { "brush", "Alt", false },
        { "ALT", "alt", false },        { "alt", "ALT", false },
        { "01 Pop", "1 Pop", false },   { "1 Pop", "01 Pop", false }, // equal rank
        { "  3 Blues", "10 Funk", true }, // leading blanks are skipped
        { "Pop 2", "Pop 10", false },   // only a leading number counts
        { "", "Alt", true },            { "Alt", "", false },
        // A digit run beyond the int range ranks above every smaller number instead of wrapping
        // round (4294967338 would read as 42).
        { "4294967338 Big", "100 Small", false }, { "100 Small", "4294967338 Big", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "'" << c.a << "' < '" << c.b << "'");
        // Pairs that are false both ways, like "01 Pop" and "1 Pop", rank equal.
        EXPECT_EQ (naturalNameLess (c.a, c.b), c.less);
    }

    juce::StringArray categories { "10 Funk", "brush", "Alt", "2 Rock" };
    std::sort (categories.begin(), categories.end(), naturalNameLess);
    EXPECT_EQ (categories, juce::StringArray ({ "2 Rock", "10 Funk", "Alt", "brush" }));
}

TEST (CategoryMenu, FilesCategoriesInNaturalOrderAndRootEntriesAfterThem)
{
    // Ids are input position + 1 (Rock/A 1, B 2, Jazz/C 3, Rock/D 4); category headers get id 0
    // and root entries follow the categories.
    const auto items = PluginEditor::buildCategoryMenu ({ "Rock/A", "B", "Jazz/C", "Rock/D" }, "Rock/D");

    ASSERT_EQ (items.size(), 3u);

    struct Expected
    {
        const char* text;
        int id;
        bool ticked;
    };

    const auto check = [] (const DropdownMenu::Item& item, const Expected& e)
    {
        SCOPED_TRACE (e.text);
        EXPECT_EQ (item.text, e.text);
        EXPECT_EQ (item.id, e.id);
        EXPECT_EQ (item.ticked, e.ticked);
        EXPECT_TRUE (item.enabled);
        EXPECT_TRUE (item.subItems.empty());
    };

    EXPECT_EQ (items[0].text, "Jazz");
    EXPECT_EQ (items[0].id, 0);
    ASSERT_EQ (items[0].subItems.size(), 1u);
    check (items[0].subItems[0], { "C", 3, false });

    EXPECT_EQ (items[1].text, "Rock");
    EXPECT_EQ (items[1].id, 0);
    EXPECT_FALSE (items[1].ticked);
    ASSERT_EQ (items[1].subItems.size(), 2u);
    check (items[1].subItems[0], { "A", 1, false });
    check (items[1].subItems[1], { "D", 4, true });

    check (items[2], { "B", 2, false });
}

TEST (CategoryMenu, KeepsDeeperFoldersInTheTextAndTicksOnlyTheExactName)
{
    struct Case
    {
        juce::StringArray names;
        const char* current;
        juce::StringArray texts;
        int tickedId;
    };

    // The tick is case-sensitive, so "rock/small" ticks nothing; "Root" is the fifth name and so
    // has id 5; no names give no items.
    const Case cases[] = {
        { { "Rock/Live/Big", "Rock/Small" }, "Rock/Live/Big", { "Rock/Live/Big", "Rock/Small" }, 1 },
        { { "Rock/Live/Big", "Rock/Small" }, "rock/small", { "Rock/Live/Big", "Rock/Small" }, -1 },
        { { "10 Funk/x", "2 Rock/y", "Alt/z", "brush/w", "Root" }, "Root",
          { "2 Rock/y", "10 Funk/x", "Alt/z", "brush/w", "Root" }, 5 },
        { {}, "", {}, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.names.joinIntoString (", ") + " with " + c.current);
        const auto items = PluginEditor::buildCategoryMenu (c.names, c.current);
        EXPECT_EQ (itemTexts (items), c.texts);

        // Scans both menu levels for a ticked item; -1 means none was ticked.
        int ticked = -1;
        for (const auto& item : items)
        {
            if (item.ticked)
                ticked = item.id;
            for (const auto& sub : item.subItems)
                if (sub.ticked)
                    ticked = sub.id;
        }

        EXPECT_EQ (ticked, c.tickedId);
    }
}

TEST_F (Browsing, StepButtonsWrapAtBothEndsAndStartOutsideTheList)
{
    writeKits ({ "A", "B", "C" });
    writeBeats ({ "One", "Two", "Three" });

    const auto kits = PluginProcessor::getKitsFolder();
    const auto beats = PluginProcessor::getBeatsFolder();

    struct Case
    {
        const char* button;
        juce::File current;
        const char* expected;
    };

    // Beats list in natural order: One, Three, Two.
    const Case cases[] = {
        { "kit_inc", kits.getChildFile ("A.kit"), "C" },   // first -> previous wraps to the last
        { "kit_dec", kits.getChildFile ("C.kit"), "A" },   // last -> next wraps to the first
        { "kit_inc", kits.getChildFile ("B.kit"), "A" },
        { "kit_dec", kits.getChildFile ("A.kit"), "B" },
        { "kit_inc", {}, "C" },                            // not in the list: previous = last
        { "kit_dec", {}, "A" },                            // not in the list: next = first
        { "kit_dec", kits.getChildFile ("Gone.kit"), "A" },
        { "beat_inc", beats.getChildFile ("One.beat"), "Two" },
        { "beat_dec", beats.getChildFile ("Two.beat"), "One" },
        { "beat_dec", beats.getChildFile ("One.beat"), "Three" },
        { "beat_inc", {}, "Two" },
        { "beat_dec", {}, "One" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.button) + " from '" + c.current.getFileName() + "'");
        // The button name's prefix picks which current file to set and which name to read.
        const bool isKit = juce::String (c.button).startsWith ("kit");

        if (isKit)
            setCurrentKit (c.current);
        else
            setCurrentBeat (c.current);

        click (c.button);
        // The step is checked only after the load it started has finished.
        waitForLoad();

        EXPECT_EQ (isKit ? kitName() : beatName(), c.expected);
    }
}

TEST_F (Browsing, EmptyListsOpenNoMenuAndStepNowhere)
{
    for (const auto* field : { "kit_selection", "beat_selection" })
    {
        SCOPED_TRACE (field);
        // With no files, pressing either field opens no menu.
        EXPECT_EQ (pressMenuField (field), nullptr);
    }

    const auto kitBefore = kitName();
    click ("kit_dec");
    click ("beat_dec");
    // No load is running right after the clicks, so neither step button started one.
    EXPECT_FALSE (processor->loadingInProgress.load());
    EXPECT_EQ (kitName(), kitBefore);
}

TEST_F (Browsing, KitMenuShowsTheCategoriesAndLoadsTheChoice)
{
    writeKits ({ "Rock/Tight", "Basic", "Jazz/Brushes" });
    // With no current file, the tick can come only from the kit name set below.
    setCurrentKit ({});

    {
        const juce::ScopedLock lock (processor->snapshotLock);
        processor->kitName = "Basic";
    }

    auto* menu = pressMenuField ("kit_selection");
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (menu->minWidth, element ("kit_selection").designWidth);
    EXPECT_EQ (menu->maxHeight, 500);
    EXPECT_EQ (itemTexts (menu->getItems()), juce::StringArray ({ "Jazz/Brushes", "Rock/Tight", "Basic" }));
    // Basic is a root entry, so it comes third, after both categories, and carries the tick.
    EXPECT_TRUE (itemAt (menu->getItems(), 2).ticked);

    // List order (natural): Basic, Jazz/Brushes, Rock/Tight; ids are list index + 1.
    ASSERT_TRUE (choose (*menu, 3));
    waitForLoad();
    EXPECT_EQ (kitName(), "Rock/Tight");
    EXPECT_EQ (processor->kitFile, PluginProcessor::getKitsFolder().getChildFile ("Rock/Tight.kit"));
}

TEST_F (Browsing, BeatMenuLoadsTheChosenBeat)
{
    writeBeats ({ "Funk/Groove 2", "Funk/Groove 10", "Plain" });

    auto* menu = pressMenuField ("beat_selection");
    ASSERT_NE (menu, nullptr);
    // The beat menu's minimum width is fixed at 175, while the kit menu takes the design width of
    // its field.
    EXPECT_EQ (menu->minWidth, 175);
    EXPECT_EQ (menu->maxHeight, 500);
    EXPECT_EQ (itemTexts (menu->getItems()), juce::StringArray ({ "Funk/Groove 2", "Funk/Groove 10", "Plain" }));

    ASSERT_TRUE (choose (*menu, 2));
    waitForLoad();
    EXPECT_EQ (beatName(), "Funk/Groove 10");
}

TEST_F (Browsing, LockTogglesFollowAndShowTheProcessorFlags)
{
    struct Case
    {
        const char* element;
        std::atomic<bool>* flag;
    };

    // Both locks run through the same steps, each element paired with the processor flag it
    // toggles.
    for (const auto& c : { Case { "kit_lock", &processor->kitLocked }, Case { "sd_lock", &processor->soundDesignLocked } })
    {
        SCOPED_TRACE (c.element);
        EXPECT_FALSE (c.flag->load());

        click (c.element);
        EXPECT_TRUE (c.flag->load());
        // Each click flips the flag, and the element's isOn shows the new value.
        EXPECT_TRUE (element (c.element).isOn);

        click (c.element);
        EXPECT_FALSE (c.flag->load());
        EXPECT_FALSE (element (c.element).isOn);
    }
}
