#pragma once

#include "platform/PlatformInterface.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

/** The one place that knows about the operating system.

    Everything the instrument would ask the operating system directly (the shared documents
    folder, the millisecond clock, the temporary folder, environment variables, the Shift key)
    goes through here, with the Linux or JUCE equivalent behind it.

    What the interface needs (keys, pointer, alerts, choosers, browser, file drags) goes
    through the installed PlatformInterface, which tests replace with a fake; the clock and the
    Shift key do too, so a test's clock is also the one the audio thread stamps MIDI with.

    The folder and environment members are safe to call from any thread; getMillisecondCounter
    and isShiftKeyDown are also safe on the audio thread; the rest is message-thread only.
*/
struct Platform
{
    /** The folder below which all user folders lie ("Quorvane Audio/VORN/..."). On Linux this
        is the user's documents folder (XDG_DOCUMENTS_DIR, usually ~/Documents), because the
        system-wide documents folder JUCE reports there (/opt) is not writable by users. */
    static juce::File getPublicDocumentsFolder();

    /** Redirects getPublicDocumentsFolder (tests point it at a temporary folder). An empty
        File restores the default. */
    static void setDocumentsFolderOverride (const juce::File& folder);

    /** A wrapping 32-bit millisecond clock, like the system's multimedia timer. */
    static juce::uint32 getMillisecondCounter() noexcept;

    /** The user's temporary folder. */
    static juce::File getTempFolder();

    /** The value of an environment variable, or an empty string when it is not set. */
    static juce::String getEnvironmentVariable (const juce::String& name);

    /** True while a Shift key is held, as the windowing system last reported it. */
    static bool isShiftKeyDown() noexcept;

    /** True while the left mouse button is held, as the windowing system last reported it.
        Message thread only. */
    static bool isLeftMouseButtonDown() noexcept;

    /** The main pointer's position in global logical coordinates (the desktop's scale taken
        out). Message thread only. */
    static juce::Point<int> getMousePosition();

    //==============================================================================
    // Interface services (message thread); see PlatformInterface for each.

    static bool isMouseButtonDownOn (const juce::Component& component);
    static void showOkCancelAlert (const juce::String& title, const juce::String& message,
                                   std::function<void (bool ok)> onClosed, juce::Component* inside = nullptr);
    static void showWarning (const juce::String& title, const juce::String& message, juce::Component* inside = nullptr);
    static std::unique_ptr<juce::FileChooser> chooseFolder (const juce::String& title, const juce::File& startFolder,
                                                            std::function<void (const juce::File&)> onChosen);
    static bool openUrl (const juce::URL& url);
    static bool startExternalFileDrag (const juce::StringArray& files, bool canMoveFiles,
                                       juce::Component* sourceComponent, std::function<void()> onFinished);
    static juce::File getPrivateTempFolder();
    static bool replaceFile (const juce::File& source, const juce::File& target);

    /** The object every call above goes through. */
    static PlatformInterface& getInterface() noexcept;

    /** Replaces that object (tests install fakes); null restores the framework's. The caller
        keeps the object alive until it is replaced again, and nothing else may be calling
        through the old one at that moment. */
    static void installInterface (PlatformInterface* replacement) noexcept;
};
