/*
 * Checks how the editor builds itself from the processor and the embedded design. The covered
 * behaviour is its starting size, which comes from the user settings or the saved state and is
 * kept within the limits, the resize constrainer with the keyboard drawer open and closed, and
 * when resizes are written to the settings file. It also covers how the design scales with the
 * width, the fallback when the design resource is unusable, the missing-samples prompt, the window
 * title tag and what closing leaves behind. Each test starts from the fixture's fresh VST3
 * processor and editor, and several tests rebuild them with editor.reset() before
 * processor.reset().
 */
#include "EditorFixture.h"

#include "editor/EditorTables.h"
#include "ui/LoadingBar.h"
#include "ui/ResourceByFileName.h"
#include "ui/StepLane.h"

namespace
{
// Renders the whole component into an image and reads one pixel, so each call paints the full
// editor.
juce::Colour pixelOf (juce::Component& component, int x, int y)
{
    return component.createComponentSnapshot (component.getLocalBounds()).getPixelAt (x, y);
}
} // namespace

using EditorConstruction = EditorFixture;

TEST_F (EditorConstruction, OpensTheEmbeddedDesignAtTheDefaultSize)
{
    ASSERT_NE (editor->renderer, nullptr);
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 918);
    EXPECT_TRUE (editor->initialised);
    EXPECT_TRUE (element ("home_page").isVisible());
    EXPECT_NE (editor->loadingBar, nullptr);
    EXPECT_NE (editor->keyboard, nullptr);
    EXPECT_NE (editor->levelMeter, nullptr);

    for (int lane = 0; lane < numLanes; ++lane)
        EXPECT_NE (editor->stepLanes[(size_t) lane], nullptr) << lane;

    // The design fonts are registered under family and weight, italics at weight + 10.
    for (const auto& font : EDITOR_FONTS)
        EXPECT_NE (editor->renderer->getTypeface (font.family, font.weight), nullptr) << font.fileName;

    // The editor hands the host its own member constrainer, so the limits checked in the drawer
    // test are the ones a resize obeys.
    EXPECT_EQ (editor->getConstrainer(), &editor->constrainer);
    EXPECT_TRUE (editor->isResizable());
}

TEST_F (EditorConstruction, SizeFollowsTheSettingsOrTheStateWithinTheLimits)
{
    struct Case
    {
        juce::AudioProcessor::WrapperType wrapper;
        int settingsWidth;
        int stateWidth;
        int width, height;
    };

    // The height always follows the width at the 1000 x 918 design ratio. A state width of 900
    // gives 900 x 0.918 = 826.2, so 826. An oversize state width of 100000 is first clamped to the
    // 1500 maximum, which gives 1377.
    const Case cases[] {
        // Standalone: the settings width alone; 1200 x 918 / 1000 = 1101.6.
        { juce::AudioProcessor::wrapperType_Standalone, 1200, 900, 1200, 1102 },
        // Plug-in: the state's width when above 0, else the settings'.
        { juce::AudioProcessor::wrapperType_VST3, 1200, 900, 900, 826 },
        { juce::AudioProcessor::wrapperType_VST3, 1100, 0, 1100, 1010 },
        { juce::AudioProcessor::wrapperType_LV2, 1100, -5, 1100, 1010 },
        // Widths outside the limits are brought inside; none at all gives the default.
        { juce::AudioProcessor::wrapperType_VST3, 1000, 100000, 1500, 1377 },
        { juce::AudioProcessor::wrapperType_VST3, 1000, 10, 750, 688 }, // 688.5, ties to even
        { juce::AudioProcessor::wrapperType_Standalone, 0, -1, 1000, 918 },
        { juce::AudioProcessor::wrapperType_Standalone, -300, -1, 1000, 918 },
        { juce::AudioProcessor::wrapperType_Standalone, 100000, -1, 1500, 1377 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "wrapper " << (int) c.wrapper << ", settings " << c.settingsWidth
                                         << ", state " << c.stateWidth);
        // The editor goes before the processor it refers to. A new processor is needed because the
        // wrapper type is fixed when the processor is created.
        editor.reset();
        processor.reset();
        createProcessor (c.wrapper);
        // Both widths are set before createEditor, because the starting size is read during
        // construction.
        processor->userSettings.width = c.settingsWidth;
        processor->windowWidth = c.stateWidth;
        createEditor();

        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
    }
}

TEST_F (EditorConstruction, DrawerLimitsRoundHalfToEven)
{
    // With the drawer: 0.75 x 918 = 688.5 gives 688, 1.5 x 918 = 1377.
    EXPECT_EQ (editor->constrainer.getMinimumWidth(), 750);
    EXPECT_EQ (editor->constrainer.getMaximumWidth(), 1500);
    EXPECT_EQ (editor->constrainer.getMinimumHeight(), 688);
    EXPECT_EQ (editor->constrainer.getMaximumHeight(), 1377);
    EXPECT_DOUBLE_EQ (editor->constrainer.getFixedAspectRatio(), 1000.0 / 918.0);

    // Closed at start: 0.75 x 798 = 598.5 gives 598, 1.5 x 798 = 1197.
    editor.reset();
    // With the drawer closed the design is 120 pixels shorter (918 against 798), so the ratio and
    // the height limits shrink with it.
    processor->keyboardVisible = false;
    createEditor();

    EXPECT_EQ (editor->constrainer.getMinimumHeight(), 598);
    EXPECT_EQ (editor->constrainer.getMaximumHeight(), 1197);
    EXPECT_DOUBLE_EQ (editor->constrainer.getFixedAspectRatio(), 1000.0 / 798.0);
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 798);

    // Opening the drawer again at 1200 wide: 1200 x 918 / 1000 = 1101.6.
    editor->setSize (1200, 958);
    editor->updateEditorSize (true);
    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_EQ (editor->getHeight(), 1102);
    EXPECT_EQ (editor->constrainer.getMinimumHeight(), 688);
}

// Each size is compared with the last saved width of 1000. A change of 2 pixels either way is
// ignored, and 1003 is the first size written to the file and to the state width.
TEST_F (EditorConstruction, OnlyResizesOfThreePixelsOrMoreReachTheSettingsFile)
{
    const auto file = PluginProcessor::getSettingsFolder().getChildFile ("user_settings.xml");
    file.deleteFile();

    editor->setSize (1002, 920);
    EXPECT_FALSE (file.existsAsFile());
    EXPECT_EQ (processor->userSettings.width, 1000);
    EXPECT_EQ (processor->windowWidth.load(), -1);

    editor->setSize (998, 916);
    EXPECT_FALSE (file.existsAsFile());

    editor->setSize (1003, 921);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (processor->userSettings.width, 1003);
    EXPECT_EQ (processor->windowWidth.load(), 1003);
    EXPECT_TRUE (file.loadFileAsString().contains ("1003"));
}

TEST_F (EditorConstruction, ScalesTheDesignWithTheWidth)
{
    // 1500 / 1000 gives the 1.5 scale. The root keeps the design's own 1000 x 918 bounds and is
    // enlarged through its transform.
    editor->setSize (1500, 1377);

    EXPECT_FLOAT_EQ (editor->renderer->uiScale, 1.5f);
    EXPECT_EQ (editor->renderer->root.getTransform(), juce::AffineTransform::scale (1.5f));
    EXPECT_EQ (editor->renderer->root.getBounds(), juce::Rectangle<int> (0, 0, 1000, 918));

    for (auto& lane : editor->stepLanes)
        EXPECT_FLOAT_EQ (lane->uiScale, 1.5f);
}

TEST_F (EditorConstruction, MissingOrBrokenDesignLeavesTheBackgroundAlone)
{
    struct Case
    {
        const char* what;
        juce::String text;
        bool present;
    };

    // The four cases are: no resource at all, text that is not JSON, JSON without an elements
    // entry, and an empty resource that is present.
    for (const auto& c : { Case { "missing", {}, false }, Case { "not JSON", "{ this is not", true },
                           Case { "no elements", "{ \"other\": 1 }", true }, Case { "empty", "", true } })
    {
        SCOPED_TRACE (c.what);
        editor.reset();

        {
            // The block scopes the override to the construction of the editor.
            const ScopedUiResourceOverride design ("figma-elements.json", juce::MemoryBlock (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8()),
                                                   c.present);
            createEditor();
        }

        EXPECT_EQ (editor->renderer, nullptr);
        // Every child left on the editor must be the resize corner, so nothing from the design was
        // built.
        for (auto* child : editor->getChildren())
            EXPECT_NE (dynamic_cast<juce::ResizableCornerComponent*> (child), nullptr) << "only the resize corner";

        EXPECT_EQ (pixelOf (*editor, 10, 10), juce::Colour (EDITOR_BACKGROUND_ARGB));
        EXPECT_EQ (pixelOf (*editor, 900, 800), juce::Colour (EDITOR_BACKGROUND_ARGB));

        // Alive and harmless: timer, notifications and drops do nothing.
        tick (3);
        // There are no expectations for these calls. They pass as long as the editor without a
        // renderer neither crashes nor accepts the drop.
        editor->stateChanged (PluginProcessor::everything);
        setParameter ("volume_2", -6.0f);
        pump (20);
        EXPECT_FALSE (editor->isInterestedInFileDrag ({ "/tmp/a.mid" }));
    }
}

TEST_F (EditorConstruction, MissingSamplesAskForTheFolderAndOkOpensTheChooser)
{
    editor.reset();
    processor->samplesMissing = true;
    platform.alerts.clear();
    createEditor();

    // The fake platform records the alert instead of showing it, and the test answers it by
    // calling its onClosed callback directly.
    ASSERT_EQ (platform.alerts.size(), 1u);
    const auto& alert = platform.alerts[0];
    EXPECT_TRUE (alert.okCancel);
    EXPECT_EQ (alert.title, "Samples Not Found");
    EXPECT_EQ (alert.message, "VORN could not find its sample files.\n\n"
                              "If you moved the samples folder, click OK to select the new location.");

    // Cancel does nothing.
    alert.onClosed (false);
    EXPECT_TRUE (platform.folderRequests.empty());

    // OK opens the chooser at the samples folder.
    alert.onClosed (true);
    ASSERT_EQ (platform.folderRequests.size(), 1u);
    EXPECT_EQ (platform.folderRequests[0].title, "Select Samples Folder");
    EXPECT_EQ (platform.folderRequests[0].startFolder, PluginProcessor::getSamplesFolder());

    // A box closed after the editor is gone does nothing.
    auto late = platform.alerts[0].onClosed;
    editor.reset();
    late (true);
    EXPECT_EQ (platform.folderRequests.size(), 1u);
}

TEST_F (EditorConstruction, MissingSamplesMessageOfAPlugInGoesWithTheEditor)
{
    editor.reset();
    processor->samplesMissing = true;

    // The framework's own boxes this time: a plug-in's is drawn inside the editor.
    PlatformInterface framework;
    Platform::installInterface (&framework);
    createEditor();

    // The search looks two levels down for a child that holds a text button labelled "OK".
    const auto findMessage = [this]() -> juce::Component*
    {
        for (auto* child : editor->getChildren())
            for (auto* grandChild : child->getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (grandChild); button != nullptr && button->getButtonText() == "OK")
                    return child;

        return nullptr;
    };

    const bool shown = pumpUntil ([&] { return findMessage() != nullptr; });
    // The fake platform is put back before the assertion, because a failing ASSERT returns at once
    // and would otherwise leave the framework interface installed.
    Platform::installInterface (&platform);
    ASSERT_TRUE (shown);

    juce::Array<juce::Component::SafePointer<juce::Component>> parts;
    parts.add (findMessage());

    for (auto* button : findMessage()->getChildren())
        parts.add (button);

    ASSERT_EQ (parts.size(), 3) << "the box and its OK and Cancel buttons";

    editor.reset();

    // Each SafePointer becomes null once its component is deleted, so a non-null pointer here
    // means that part survived the editor.
    for (auto& part : parts)
    {
        EXPECT_EQ (part.getComponent(), nullptr) << "outlived the editor";
        delete part.getComponent(); // after a failure, so that nothing runs on
    }

    EXPECT_TRUE (platform.folderRequests.empty()) << "closing the editor answers nothing";
}

// The editor tags the parent's name when it is added to that parent. Re-adding it must not append
// the tag a second time, and an empty tag leaves the name unchanged.
TEST_F (EditorConstruction, WorktreeTagJoinsTheWindowTitleOnce)
{
    juce::Component window;
    window.setName ("VORN");

    platform.environment.set ("VORN_WORKTREE", "editor");
    window.addChildComponent (*editor);
    EXPECT_EQ (window.getName(), "VORN [editor]");

    // The editor is detached from each local parent before the fixture deletes it.
    window.removeChildComponent (editor.get());
    window.addChildComponent (*editor);
    EXPECT_EQ (window.getName(), "VORN [editor]");
    window.removeChildComponent (editor.get());

    juce::Component other;
    other.setName ("VORN");
    platform.environment.set ("VORN_WORKTREE", "");
    other.addChildComponent (*editor);
    EXPECT_EQ (other.getName(), "VORN");
    other.removeChildComponent (editor.get());
}

TEST_F (EditorConstruction, ClosingSavesTheSettingsAndLeavesNoListener)
{
    const auto file = PluginProcessor::getSettingsFolder().getChildFile ("user_settings.xml");
    file.deleteFile();

    editor.reset();
    // The settings file was deleted just before this, so its presence shows that closing the
    // editor wrote it.
    EXPECT_TRUE (file.existsAsFile());

    // Notifications after the editor is gone reach nobody.
    setParameter ("masterVolume", 0.3f);
    processor->notifyStateListeners (PluginProcessor::everything);
    pump (30);
}
