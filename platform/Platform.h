#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

/** The one place that knows about the operating system.

    Everything the instrument would ask the operating system directly (the shared documents
    folder, the millisecond clock, the temporary folder, environment variables, the Shift key)
    goes through here, with the Linux or JUCE equivalent behind it.

    All members are safe to call from any thread; getMillisecondCounter and isShiftKeyDown
    are also safe on the audio thread.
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
};
