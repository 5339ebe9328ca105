// The MIDI drag-out through the real windowing system: runs only on an X server the caller
// started for this test (scripts/test.d/55-editor-display sets VORN_OWN_X_DISPLAY=1 after
// starting Xvfb), with the pointer driven by xdotool.

#include "editor/PluginEditor.h"
#include "support/FakePlatform.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
/** The fake's alerts and clock, but file drags go to the framework and the operating system. */
class RealDragPlatform : public FakePlatform
{
public:
    bool startExternalFileDrag (const juce::StringArray& files, bool canMoveFiles, juce::Component* source,
                                std::function<void()> onFinished) override
    {
        dragFiles = files;
        dragStarted = PlatformInterface::startExternalFileDrag (files, canMoveFiles, source,
                                                                [this, onFinished]
                                                                {
                                                                    dragFinished = true;

                                                                    if (onFinished)
                                                                        onFinished();
                                                                });
        return dragStarted;
    }

    juce::StringArray dragFiles;
    bool dragStarted = false;
    bool dragFinished = false;
};

/** A bare X server has no window manager, so atoms one would make (WM_STATE) are missing and
    the framework's window code asks for them anyway. The standalone program installs the
    framework's X error handlers; a plain process has Xlib's, which ends it, so this one only
    carries on. */
void ignoreXErrors()
{
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

    if (auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
        if (auto set = reinterpret_cast<SetErrorHandler> (dlsym (library, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        TestEnvironment::pumpMessages (5);
    }

    return true;
}

/** Runs xdotool with the arguments while the message loop keeps running. */
bool xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command ("xdotool");
    command.addArray (arguments);
    juce::ChildProcess process;

    if (! process.start (command))
        return false;

    if (! pumpUntil ([&process] { return ! process.isRunning(); }, 10000))
        return false;

    return process.getExitCode() == 0;
}
} // namespace

TEST (RealDisplay, DraggingTheBarOutStartsAnOperatingSystemDragOfTheExportedFile)
{
    if (juce::SystemStats::getEnvironmentVariable ("VORN_OWN_X_DISPLAY", {}) != "1")
        GTEST_SKIP() << "needs an X server of its own (scripts/test.d/55-editor-display)";

    ASSERT_FALSE (juce::Desktop::getInstance().getDisplays().displays.isEmpty());
    ignoreXErrors();

    RealDragPlatform platform;
    auto processor = TestEnvironment::createProcessor (juce::AudioProcessor::wrapperType_VST3);
    ASSERT_TRUE (pumpUntil ([&] { return ! processor->loadingInProgress.load(); }, 30000));

    processor->clearAllBars();
    processor->patterns[0][0].articulation[0] = 0;
    processor->setSubstepVelocity (0, 0, 0, 0, 1.0f);

    std::unique_ptr<PluginEditor> editor (dynamic_cast<PluginEditor*> (processor->createEditor()));
    ASSERT_NE (editor, nullptr);
    ASSERT_NE (editor->renderer, nullptr);
    editor->renderer->showPage ("beatmaker");

    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->toFront (true);
    ASSERT_TRUE (pumpUntil ([&] { return editor->isShowing() && editor->getPeer() != nullptr; }, 10000));
    TestEnvironment::pumpMessages (300);

    auto* drag = editor->renderer->getElement ("midi_drag");
    ASSERT_NE (drag, nullptr);
    const auto start = drag->getScreenBounds().getCentre();

    // A press on the element and a few moves with the button held: the element's own drag
    // events start the export and the drag.
    ASSERT_TRUE (xdotool ({ "mousemove", juce::String (start.x), juce::String (start.y), "mousedown", "1" }));
    TestEnvironment::pumpMessages (100);

    for (int i = 1; i <= 5 && ! platform.dragStarted; ++i)
    {
        ASSERT_TRUE (xdotool ({ "mousemove", juce::String (start.x - 15 * i), juce::String (start.y + 15 * i) }));
        TestEnvironment::pumpMessages (100);
    }

    EXPECT_TRUE (platform.dragStarted);
    ASSERT_EQ (platform.dragFiles.size(), 1);

    const juce::File exported (platform.dragFiles[0]);
    EXPECT_EQ (exported.getFileName(), "VORN Measure 1.mid");
    EXPECT_TRUE (exported.existsAsFile());
    EXPECT_EQ (exported.getParentDirectory(), platform.privateTempFolder);

    juce::FileInputStream in (exported);
    juce::MidiFile midi;
    ASSERT_TRUE (midi.readFrom (in));
    ASSERT_EQ (midi.getNumTracks(), 1);
    EXPECT_EQ (midi.getTimeFormat(), 960);

    // Letting go ends the drag (no window takes the drop) and brings the editor back.
    ASSERT_TRUE (xdotool ({ "mousemove", "600", "700", "mouseup", "1" }));
    EXPECT_TRUE (pumpUntil ([&] { return platform.dragFinished; }, 10000));
    EXPECT_FALSE (editor->dragGuard.load());

    editor.reset();
    processor.reset();
    TestEnvironment::pumpMessages (20);
}
