#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One choice of the reverb: an embedded WAV resource and the name the user and the saved
    files know it by. */
struct ImpulseResponseInfo
{
    juce::String resourceName; // name in the embedded content set, e.g. "Flutter_wav"
    juce::String displayName;  // the resource's file name without its extension
};

/** The reverb's choices: every ".wav" entry of the embedded content, sorted by display name.
    An entry's index is the value of the reverb type parameter. Built once by the processor's
    constructor (and by the parameter layout for its number of choices); any thread may call it,
    it only reads the embedded tables. */
std::vector<ImpulseResponseInfo> buildImpulseResponseList();

/** The same for any table of resources: parallel arrays of resource and file names. */
std::vector<ImpulseResponseInfo> buildImpulseResponseList (const char* const* resourceNames,
                                                           const char* const* fileNames,
                                                           int count);

/** Index of the first entry whose display name equals displayName exactly (case-sensitive), or
    -1 when there is none. */
int findImpulseResponse (const std::vector<ImpulseResponseInfo>& list, const juce::String& displayName);
