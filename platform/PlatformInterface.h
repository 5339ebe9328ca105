#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>

namespace juce
{
class Component;
class FileChooser;
class URL;
} // namespace juce

/** What the instrument asks of the operating system, as one replaceable object.

    Platform's static functions and the editor go through the installed object; the default
    one wraps the framework on Linux. Tests install a fake (Platform::installInterface) that
    sets the clock, the keys and the pointer, and records alerts, folder choosers, opened
    addresses and file drags instead of showing them.

    getMillisecondCounter, isShiftKeyDown and getEnvironmentVariable are called from any
    thread (the clock and the Shift key also from the audio thread, so an implementation of
    those two never allocates or locks); everything else is message-thread only.
*/
class PlatformInterface
{
public:
    virtual ~PlatformInterface() = default;

    /** A wrapping 32-bit millisecond clock, like the system's multimedia timer. The audio
        thread stamps MIDI activity with it and the editor compares against it. */
    virtual juce::uint32 getMillisecondCounter() noexcept;

    /** True while a Shift key is held, as the windowing system last reported it. */
    virtual bool isShiftKeyDown() noexcept;

    /** True while the left mouse button is held, as the windowing system last reported it. */
    virtual bool isLeftMouseButtonDown() noexcept;

    /** The main pointer's position in global logical coordinates (the desktop's scale taken
        out); the origin when there is no display. */
    virtual juce::Point<int> getMousePosition();

    /** True while a mouse button pressed on this component (or a child) is held. */
    virtual bool isMouseButtonDownOn (const juce::Component& component);

    /** The value of an environment variable, or an empty string when it is not set. */
    virtual juce::String getEnvironmentVariable (const juce::String& name);

    /** Shows an asynchronous OK/Cancel box with the warning icon and the framework's button
        texts; onClosed gets true for OK. The callback may run after its caller is gone: it
        checks for itself.

        With `inside` the box is drawn over that component instead of in a window of its own:
        a plug-in's editor passes itself, because a host's thread and the plug-in's own message
        thread would otherwise both work on the plug-in's windowing at once (the framework then
        fails inside the windowing system, or deadlocks while the editor is being made). */
    virtual void showOkCancelAlert (const juce::String& title, const juce::String& message,
                                    std::function<void (bool ok)> onClosed, juce::Component* inside = nullptr);

    /** Shows an asynchronous warning box with one OK button (`inside` as above). */
    virtual void showWarning (const juce::String& title, const juce::String& message, juce::Component* inside = nullptr);

    /** Opens the native folder chooser, asynchronously, at startFolder. onChosen gets the folder
        chosen, or an empty File when the user cancelled. The returned chooser must be kept
        alive while the dialog is open (it may be null where nothing is shown). */
    virtual std::unique_ptr<juce::FileChooser> chooseFolder (const juce::String& title, const juce::File& startFolder,
                                                             std::function<void (const juce::File&)> onChosen);

    /** Opens an address in the default browser; false when that could not be started. */
    virtual bool openUrl (const juce::URL& url);

    /** Starts dragging files out of the program (to the desktop or another program) from a
        component under the pointer; onFinished runs on the message thread when the drag ends.
        False when no drag could start. */
    virtual bool startExternalFileDrag (const juce::StringArray& files, bool canMoveFiles,
                                        juce::Component* sourceComponent, std::function<void()> onFinished);

    /** A folder only this user can read (mode 0700), created when missing, for files handed to
        other programs (an exported MIDI file); an empty File when it cannot be made safe. */
    virtual juce::File getPrivateTempFolder();

    /** Puts source in target's place in one attempt, replacing a file already there. Returns
        at once with false when target cannot be replaced (another program holds it open, a
        folder sits there); the framework's own replace waits and tries again instead. */
    virtual bool replaceFile (const juce::File& source, const juce::File& target);
};
