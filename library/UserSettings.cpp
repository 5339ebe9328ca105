/*
 * Reads and writes the settings XML and keeps a snapshot of the values last read or written.
 * Comparing against that snapshot lets save and the destructor skip writing when nothing changed.
 * When load finds a file that exists but cannot be read, it marks it, and save moves it aside
 * before writing. Widths are parsed leniently, with saturation, and then kept within the editor's
 * limits.
 */
#include "library/UserSettings.h"

#include "library/SmallXmlFile.h"

namespace
{
juce::XmlElement* firstChildIgnoringCase (const juce::XmlElement& parent, juce::StringRef tag)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;

    return nullptr;
}

/** The integer at the start of the text, as atoi reads it, saturated instead of wrapping. */
juce::int64 readLeadingInteger (const juce::String& text)
{
    // The cap of 2^40 keeps value * 10 inside int64 however many digits follow. For example,
    // "99999999999999999999" saturates and sanitiseWidth then gives 1500.
    constexpr juce::int64 limit = (juce::int64) 1 << 40;
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (negative || *p == '+')
        ++p;

    juce::int64 value = 0;

    // Reading stops at the first non-digit, the terminator included, so "1200px" gives 1200 and
    // "abc" gives 0.
    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
        value = juce::jmin (limit, value * 10 + (c - '0'));

    return negative ? -value : value;
}
} // namespace

UserSettings::~UserSettings()
{
    if (! (current() == lastStored))
        save();
}

juce::File UserSettings::keptFileFor (const juce::File& settingsFile)
{
    // For example, "user_settings.xml" becomes "user_settings (unreadable).xml", or a numbered
    // variant when that name exists.
    return settingsFile.getSiblingFile (settingsFile.getFileNameWithoutExtension() + " (unreadable)"
                                        + settingsFile.getFileExtension())
        .getNonexistentSibling();
}

int UserSettings::sanitiseWidth (const juce::String& text)
{
    const auto value = readLeadingInteger (text);

    // For example, "-5" and "0" give 1000, "3000" gives 1500 and "500" gives 750.
    if (value <= 0)
        return defaultWidth;

    return (int) juce::jlimit<juce::int64> (minWidth, maxWidth, value);
}

void UserSettings::load()
{
    const auto xml = SmallXmlFile::read (file, maxFileSize);

    if (xml == nullptr || xml->getTagName() != "UserSettings")
    {
        // Someone's settings (or another program's file) that this version cannot read: not to
        // be lost when new settings are written. An empty file holds nothing to keep.
        keepUnreadableFile = file != juce::File() && file.existsAsFile() && file.getSize() > 0;
        // The snapshot is taken even on failure, so unchanged defaults are never written over the
        // file by the destructor.
        lastStored = current();
        return;
    }

    // Only the first matching element counts. A WindowSize without a width resets to the default,
    // while a missing element leaves the width alone.
    if (auto* windowSize = firstChildIgnoringCase (*xml, "WindowSize"))
        width = windowSize->hasAttribute ("width") ? sanitiseWidth (windowSize->getStringAttribute ("width"))
                                                   : defaultWidth;

    if (auto* topBar = firstChildIgnoringCase (*xml, "TopBar"))
        keyboardVisible = topBar->getBoolAttribute ("keyboardVisible", true);

    if (auto* mapping = firstChildIgnoringCase (*xml, "MidiMapping"))
        setMidiMappingName (mapping->getStringAttribute ("name"));

    keepUnreadableFile = false;
    lastStored = current();
}

bool UserSettings::save()
{
    if (file == juce::File())
        return false;

    // If the file was deleted since it was last stored, unchanged settings are written again.
    if (current() == lastStored && file.existsAsFile())
        return true;

    if (! file.getParentDirectory().createDirectory().wasOk())
        return false;

    // The rename must succeed first; otherwise the unreadable file would be overwritten.
    if (keepUnreadableFile && file.existsAsFile())
    {
        if (! file.moveFileTo (keptFileFor (file)))
            return false;

        keepUnreadableFile = false;
    }

    juce::XmlElement xml ("UserSettings");
    xml.createNewChildElement ("WindowSize")->setAttribute ("width", width);
    xml.createNewChildElement ("TopBar")->setAttribute ("keyboardVisible", keyboardVisible ? "1" : "0");

    const auto mappingName = getMidiMappingName();

    // An empty name writes no element, so a later load leaves the name as it stands.
    if (mappingName.isNotEmpty())
        xml.createNewChildElement ("MidiMapping")->setAttribute ("name", mappingName);

    // The framework writes a temporary file beside the target and moves it over the old one.
    if (! xml.writeTo (file))
        return false;

    // The snapshot moves only after a successful write, so a failed save is tried again by the
    // next save or by the destructor.
    lastStored = current();
    return true;
}

juce::String UserSettings::getMidiMappingName() const
{
    const std::lock_guard<std::mutex> lock (nameLock);
    return midiMappingName;
}

void UserSettings::setMidiMappingName (const juce::String& newName)
{
    const std::lock_guard<std::mutex> lock (nameLock);
    midiMappingName = newName;
}
