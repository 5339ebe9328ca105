#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

/** The preferences that outlive a run and are shared by every instance on the machine: the
    editor's width, whether the keyboard drawer is open and the MIDI mapping to load at start-up,
    kept in "user_settings.xml" in the Settings folder.

    The processor sets `file` and calls load in its constructor; the destructor saves. The editor
    changes `width` and `keyboardVisible` and calls save on the message thread. All calls come
    from the message thread or the thread that creates or destroys the processor;
    midiMappingName alone may be read from elsewhere, so it is swapped under a lock.
*/
class UserSettings
{
public:
    static constexpr int defaultWidth = 1000;

    /** The widths a stored value is kept within: the editor's own size limits. */
    static constexpr int minWidth = 750, maxWidth = 1500;

    /** A settings file is a few hundred bytes; anything much larger is not ours and is not read. */
    static constexpr juce::int64 maxFileSize = 64 * 1024;

    UserSettings() = default;

    /** Saves first, so the last width and drawer state reach the file, but only when they
        changed since the file was read or written: an instance that changed nothing never
        writes, so it cannot overwrite what another instance saved meanwhile. */
    ~UserSettings();

    /** Reads the file into the members. A missing, oversized or foreign file changes nothing;
        a missing element leaves its member alone. A file that exists but cannot be read is
        kept: the next write first renames it (see keptFileFor). */
    void load();

    /** Writes the members to the file through a temporary file, so a failed write leaves the
        previous file whole. When the members are what the file was last read or written with
        and the file exists, there is nothing to write and the file is left alone. An unreadable
        file found by load is renamed first, and nothing is written when that fails. Returns
        false when the settings could not be stored (no file set, or a failure). */
    bool save();

    /** Where an unreadable settings file is kept when new settings replace it: beside it, with
        " (unreadable)" before the extension (numbered when that name is taken). */
    static juce::File keptFileFor (const juce::File& settingsFile);

    /** The library name of the default MIDI mapping; empty for none. */
    juce::String getMidiMappingName() const;

    /** Replaces the default mapping's name in one step; the file is not written. */
    void setMidiMappingName (const juce::String& newName);

    /** A width read from a file, as an editor can use it: unreadable or not positive gives the
        default, anything else is kept within minWidth..maxWidth. */
    static int sanitiseWidth (const juce::String& text);

    juce::File file;
    int width = defaultWidth;
    bool keyboardVisible = true;

private:
    struct Values
    {
        int width;
        bool keyboardVisible;
        juce::String midiMappingName;

        bool operator== (const Values& other) const
        {
            return width == other.width && keyboardVisible == other.keyboardVisible
                && midiMappingName == other.midiMappingName;
        }
    };

    Values current() const { return { width, keyboardVisible, getMidiMappingName() }; }

    mutable std::mutex nameLock;
    juce::String midiMappingName;

    /** The settings as last read or written (the defaults until then): what "changed" means. */
    Values lastStored { defaultWidth, true, {} };

    /** Set by load when the file exists but is not a readable settings file. */
    bool keepUnreadableFile = false;

    JUCE_DECLARE_NON_COPYABLE (UserSettings)
};
