/*
 * Looks up embedded interface resources by source file name, letting live ScopedUiResourceOverride
 * objects take precedence. Each override adds itself to a shared list under a mutex when
 * constructed and removes itself when destroyed; overrideCount mirrors the list size so a lookup
 * skips the lock when no override exists.
 */
#include "ui/ResourceByFileName.h"

#include "BinaryData.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
std::mutex overrideLock;
std::vector<ScopedUiResourceOverride*> overrides;
std::atomic<int> overrideCount { 0 };
} // namespace

ScopedUiResourceOverride::ScopedUiResourceOverride (const juce::String& fileName, const juce::MemoryBlock& bytes,
                                                    bool isPresent)
    : name (fileName), data (bytes), present (isPresent)
{
    const std::lock_guard<std::mutex> lock (overrideLock);
    overrides.push_back (this);
    overrideCount = (int) overrides.size();
}

ScopedUiResourceOverride::~ScopedUiResourceOverride()
{
    const std::lock_guard<std::mutex> lock (overrideLock);
    overrides.erase (std::remove (overrides.begin(), overrides.end(), this), overrides.end());
    overrideCount = (int) overrides.size();
}

UiResourceData getResourceByFileName (const juce::String& fileName)
{
    if (fileName.isEmpty())
        return {};

    if (overrideCount.load() > 0)
    {
        const std::lock_guard<std::mutex> lock (overrideLock);

        // Walked newest first, so the most recently constructed override for a name wins; an
        // override marked absent yields empty data without falling back to the embedded set.
        for (auto it = overrides.rbegin(); it != overrides.rend(); ++it)
            if ((*it)->name == fileName)
                return (*it)->present ? UiResourceData { (*it)->data.getData(), (int) (*it)->data.getSize() }
                                      : UiResourceData {};
    }

    const auto* name = fileName.toRawUTF8();

    for (int i = 0; i < BinaryData::uiResourceCount; ++i)
    {
        if (std::strcmp (BinaryData::uiOriginalFilenames[i], name) != 0)
            continue;

        int size = 0;
        if (const auto* data = BinaryData::getUiResource (BinaryData::uiResourceNames[i], size))
            return { data, size };

        // A name that matches but yields no data returns empty rather than trying later entries.
        return {};
    }

    return {};
}
