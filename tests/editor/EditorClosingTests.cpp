#include "HandlerTestSupport.h"

#include "support/LanePackBuilder.h"
#include "ui/StepLane.h"

using namespace HandlerTestSupport;

namespace
{
/** An editor over two kits, two beats and a pack with two kick variations, so that the kit,
    beat and variation menus each have something else to load; all removed after the test.
    The tests close the editor while something it opened is still showing. */
class EditorClosing : public EditorFixture
{
protected:
    void SetUp() override
    {
        clearLibrary();

        for (const auto* name : { "Alpha Kit", "Beta Kit", "Rock/Gamma Kit" })
            writeFile (PluginProcessor::getKitsFolder().getChildFile (juce::String (name) + ".kit"), "<Kit/>");

        for (const auto* name : { "Alpha Beat", "Beta Beat" })
            writeFile (PluginProcessor::getBeatsFolder().getChildFile (juce::String (name) + ".beat"), "<Beat/>");

        juce::StringArray entries;

        for (const auto* variation : { "Alpha", "Beta" })
            entries.addArray (LanePackBuilder::grid ("1 Kick/" + juce::String (variation), "", 1, 1));

        ASSERT_TRUE (LanePackBuilder::write (packFile(), entries));
        EditorFixture::SetUp();
        waitForIdle();
    }

    void TearDown() override
    {
        if (processor != nullptr)
            waitForIdle();

        EditorFixture::TearDown();
        clearLibrary();
        packFile().deleteFile();
    }

    static void clearLibrary()
    {
        PluginProcessor::getKitsFolder().deleteRecursively();
        PluginProcessor::getBeatsFolder().deleteRecursively();
    }

    static juce::File packFile()
    {
        return PluginProcessor::getSamplesFolder().getChildFile ("samples.qpak");
    }

    void waitForIdle()
    {
        ASSERT_TRUE (pumpUntil ([this] { return ! processor->loadingInProgress.load()
                                                && ! processor->sampleManager.isRoundRobinLoaderRunning(); },
                                30000));
    }

    /** A new editor in place of the open one (none may be open). */
    void reopen()
    {
        ASSERT_EQ (editor, nullptr);
        createEditor();
    }

    static int indexOfItem (const DropdownMenu& menu, const juce::String& text)
    {
        const auto& items = menu.getItems();

        for (int i = 0; i < (int) items.size(); ++i)
            if (items[(size_t) i].text == text)
                return i;

        return -1;
    }
};
} // namespace

TEST_F (EditorClosing, MenusLeftOpenAreFreedWithTheEditor)
{
    struct Case
    {
        const char* what;
        std::function<void (PluginEditor&)> open;
        int chooseId; // an item chosen just before closing, 0 for none
    };

    const Case cases[] = {
        { "kit, with a category open", [] (PluginEditor& e) { e.showKitMenu(); }, 0 },
        { "beat", [] (PluginEditor& e) { e.showBeatMenu(); }, 0 },
        { "variation", [] (PluginEditor& e) { e.showVariationMenu(); }, 0 },
        { "output", [] (PluginEditor& e) { e.showOutputMenu(); }, 0 },
        { "value kind, with its Shift hint timer", [] (PluginEditor& e) { e.showValueKindMenu (3); }, 0 },
        { "options", [] (PluginEditor& e) { e.showOptionsMenu(); }, 0 },
        // Chosen, so already dismissed, but closed before the message loop could delete it.
        { "options, User Manual chosen", [] (PluginEditor& e) { e.showOptionsMenu(); }, 6 },
        // A step lane opens its menu over the whole window, not over the editor.
        { "step articulation, over the window", [] (PluginEditor& e) { e.stepLanes[2]->openArticulationMenu (0, { 40, 40 }, false); }, 0 },
    };

    // The host's window the editor sits in.
    juce::Component window;
    window.setSize (1200, 1000);
    editor.reset();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        reopen();
        window.addAndMakeVisible (*editor);
        ASSERT_GT (editor->stepLanes[2]->getArticulationCount(), 0);
        c.open (*editor);

        auto* menu = findOpenMenu (*editor);

        if (menu == nullptr)
            menu = findOpenMenu (window);

        ASSERT_NE (menu, nullptr);
        juce::Component::SafePointer<DropdownMenu> root (menu), submenu;

        for (int i = 0; i < (int) menu->getItems().size(); ++i)
        {
            if (menu->hasSubmenu (i))
            {
                menu->showSubmenu (i);
                submenu = menu->getSubmenu();
                ASSERT_NE (submenu, nullptr);
                break;
            }
        }

        if (juce::String (c.what).startsWith ("value kind"))
        {
            EXPECT_TRUE (menu->isTimerRunning());
        }

        if (c.chooseId != 0)
        {
            ASSERT_TRUE (choose (*menu, c.chooseId));
        }

        editor.reset();

        EXPECT_EQ (root.getComponent(), nullptr) << "the menu outlived the editor";
        EXPECT_EQ (submenu.getComponent(), nullptr) << "its submenu outlived the editor";

        // Whatever a test before the mend left behind must not run on into the next case.
        delete root.getComponent();
    }
}

TEST_F (EditorClosing, APressStillTrackedWhenTheEditorClosesLoadsNothing)
{
    processor->sampleManager.loadLaneVariation (0, "Alpha", true);
    waitForIdle();

    struct Case
    {
        const char* what;
        std::function<void (PluginEditor&)> open;
        const char* item;
        std::function<bool()> loadStarted;
    };

    const Case cases[] = {
        { "kit", [] (PluginEditor& e) { e.showKitMenu(); }, "Beta Kit", [this] { return kitName() == "Beta Kit"; } },
        { "beat", [] (PluginEditor& e) { e.showBeatMenu(); }, "Beta Beat", [this] { return beatName() == "Beta Beat"; } },
        { "variation", [] (PluginEditor& e) { e.showVariationMenu(); }, "Beta",
          [this] { return processor->loadingInProgress.load() || processor->sampleManager.getLaneVariationName (0) == "Beta"; } },
    };

    editor.reset();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_FALSE (c.loadStarted());
        reopen();

        // The menu opens under a held press (it then selects where the press is released),
        // the pointer rests on the item, and the editor closes before the release.
        platform.leftButtonDown = true;
        c.open (*editor);
        auto* menu = findOpenMenu (*editor);
        ASSERT_NE (menu, nullptr);

        const int index = indexOfItem (*menu, c.item);
        ASSERT_GE (index, 0);
        // The menu covers the editor from its origin, so its coordinates are the pointer's.
        ASSERT_EQ (menu->getScreenPosition(), juce::Point<int>());
        platform.mousePosition = { menu->getPanelBounds().getCentreX(), menu->getRowTop (index) + menu->getItemHeight() / 2 };
        ASSERT_EQ (menu->getItemIndexAt (platform.mousePosition), index);

        juce::Component::SafePointer<DropdownMenu> open (menu);
        editor.reset();
        platform.leftButtonDown = false;

        // A menu that survived would take the release on its next timer tick.
        EXPECT_TRUE (pumpUntil ([&] { return open == nullptr || c.loadStarted(); }));
        EXPECT_EQ (open.getComponent(), nullptr);
        EXPECT_FALSE (c.loadStarted()) << "a choice reached the processor after the editor closed";

        delete open.getComponent();
        waitForIdle();
    }
}
