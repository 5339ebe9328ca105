#pragma once

#include "platform/Platform.h"
#include "support/TestEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <set>
#include <vector>

/** A PlatformInterface for tests: the clock, the keys and the pointer are plain values a test
    sets; alerts, folder choosers, opened addresses and file drags are recorded (and answered by
    the test) instead of shown. Installed for its lifetime; the framework's one is back after.

    The clock and Shift key are atomics, since the audio thread reads them too. */
class FakePlatform : public PlatformInterface
{
public:
    FakePlatform()
    {
        // Below the run's own root: a fixed name in the shared temporary folder would be one
        // folder for every test binary running at the time, deleted under the others by the
        // first fake to go.
        privateTempFolder = TestEnvironment::makeTempFolder ("fake-private");
        Platform::installInterface (this);
    }

    ~FakePlatform() override
    {
        Platform::installInterface (nullptr);
        privateTempFolder.deleteRecursively();
    }

    //==============================================================================
    std::atomic<juce::uint32> milliseconds { 1000000 };
    std::atomic<bool> shiftDown { false };
    bool leftButtonDown = false;
    juce::Point<int> mousePosition;

    /** Components on which a mouse button counts as held (any of their children too). */
    std::set<const juce::Component*> buttonDownOn;

    juce::StringPairArray environment;

    struct Alert
    {
        juce::String title, message;
        bool okCancel = false;
        std::function<void (bool)> onClosed; // OK/Cancel boxes only
        juce::Component* inside = nullptr;   // the component the box is drawn over, if any
    };
    std::vector<Alert> alerts;

    struct FolderRequest
    {
        juce::String title;
        juce::File startFolder;
        std::function<void (const juce::File&)> onChosen;
    };
    std::vector<FolderRequest> folderRequests;

    juce::StringArray openedUrls;

    struct FileDrag
    {
        juce::StringArray files;
        bool canMoveFiles = false;
        juce::Component* source = nullptr;
        std::function<void()> onFinished;
    };
    std::vector<FileDrag> fileDrags;

    /** What startExternalFileDrag answers. */
    bool fileDragStarts = true;

    juce::File privateTempFolder;

    //==============================================================================
    juce::uint32 getMillisecondCounter() noexcept override { return milliseconds.load(); }
    bool isShiftKeyDown() noexcept override { return shiftDown.load(); }
    bool isLeftMouseButtonDown() noexcept override { return leftButtonDown; }
    juce::Point<int> getMousePosition() override { return mousePosition; }

    bool isMouseButtonDownOn (const juce::Component& component) override
    {
        for (auto* held : buttonDownOn)
            if (held == &component || component.isParentOf (held))
                return true;

        return false;
    }

    juce::String getEnvironmentVariable (const juce::String& name) override
    {
        return environment[name];
    }

    void showOkCancelAlert (const juce::String& title, const juce::String& message,
                            std::function<void (bool)> onClosed, juce::Component* inside) override
    {
        alerts.push_back ({ title, message, true, std::move (onClosed), inside });
    }

    void showWarning (const juce::String& title, const juce::String& message, juce::Component* inside) override
    {
        alerts.push_back ({ title, message, false, {}, inside });
    }

    std::unique_ptr<juce::FileChooser> chooseFolder (const juce::String& title, const juce::File& startFolder,
                                                     std::function<void (const juce::File&)> onChosen) override
    {
        folderRequests.push_back ({ title, startFolder, std::move (onChosen) });
        return {};
    }

    bool openUrl (const juce::URL& url) override
    {
        openedUrls.add (url.toString (true));
        return true;
    }

    bool startExternalFileDrag (const juce::StringArray& files, bool canMoveFiles, juce::Component* source,
                                std::function<void()> onFinished) override
    {
        if (! fileDragStarts)
            return false;

        fileDrags.push_back ({ files, canMoveFiles, source, std::move (onFinished) });
        return true;
    }

    juce::File getPrivateTempFolder() override
    {
        privateTempFolder.createDirectory();
        return privateTempFolder;
    }

    JUCE_DECLARE_NON_COPYABLE (FakePlatform)
};
