#pragma once

#include <juce_core/juce_core.h>

/** Bytes of one embedded interface resource; data is nullptr and size 0 when there is none.
    The bytes live for the whole program and are never copied or freed. */
struct UiResourceData
{
    const void* data = nullptr;
    int size = 0;
};

/** Finds an embedded interface resource by the file name it was made from ("play.svg",
    "theme.json"): an exact, case-sensitive match against the set's source file names. Safe on
    any thread. */
UiResourceData getResourceByFileName (const juce::String& fileName);

/** For tests: while it exists, the named resource reads as the given bytes, or as missing when
    `present` is false. Overrides nest; the newest for a name wins. Message thread. */
class ScopedUiResourceOverride
{
public:
    ScopedUiResourceOverride (const juce::String& fileName, const juce::MemoryBlock& bytes, bool present = true);
    ~ScopedUiResourceOverride();

private:
    juce::String name;
    juce::MemoryBlock data;
    bool present;

    friend UiResourceData getResourceByFileName (const juce::String&);
    JUCE_DECLARE_NON_COPYABLE (ScopedUiResourceOverride)
};
