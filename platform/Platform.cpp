#include "platform/Platform.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <mutex>

namespace
{
std::mutex& overrideMutex()
{
    static std::mutex m;
    return m;
}

juce::File& documentsOverride()
{
    static juce::File folder;
    return folder;
}
} // namespace

juce::File Platform::getPublicDocumentsFolder()
{
    {
        const std::lock_guard<std::mutex> lock (overrideMutex());
        if (documentsOverride() != juce::File())
            return documentsOverride();
    }

   #if JUCE_WINDOWS || JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory);
   #else
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
   #endif
}

void Platform::setDocumentsFolderOverride (const juce::File& folder)
{
    const std::lock_guard<std::mutex> lock (overrideMutex());
    documentsOverride() = folder;
}

juce::uint32 Platform::getMillisecondCounter() noexcept
{
    return juce::Time::getMillisecondCounter();
}

juce::File Platform::getTempFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

juce::String Platform::getEnvironmentVariable (const juce::String& name)
{
    if (name.isEmpty())
        return {};

    if (const char* value = std::getenv (name.toRawUTF8()))
        return juce::String::fromUTF8 (value);

    return {};
}

bool Platform::isShiftKeyDown() noexcept
{
    return juce::ModifierKeys::currentModifiers.isShiftDown();
}

bool Platform::isLeftMouseButtonDown() noexcept
{
    return juce::ModifierKeys::currentModifiers.isLeftButtonDown();
}

juce::Point<int> Platform::getMousePosition()
{
    auto& desktop = juce::Desktop::getInstance();

    // Without a display (headless runs) the windowing system cannot be asked at all.
    if (desktop.getDisplays().displays.isEmpty())
        return {};

    // The framework already divides the raw position by the desktop's scale.
    return desktop.getMainMouseSource().getScreenPosition().roundToInt();
}
