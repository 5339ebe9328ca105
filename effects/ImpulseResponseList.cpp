/*
 * Lists the embedded WAV resources as reverb choices. The no-argument builder feeds the generated
 * BinaryData tables to the table-driven one, which keeps names ending in .wav in any case, strips
 * the extension and sorts. findImpulseResponse maps a saved display name back to its index.
 */
#include "ImpulseResponseList.h"

#include "BinaryData.h"

#include <algorithm>

std::vector<ImpulseResponseInfo> buildImpulseResponseList()
{
    return buildImpulseResponseList (BinaryData::contentResourceNames,
                                     BinaryData::contentOriginalFilenames,
                                     BinaryData::contentResourceCount);
}

std::vector<ImpulseResponseInfo> buildImpulseResponseList (const char* const* resourceNames,
                                                           const char* const* fileNames,
                                                           int count)
{
    std::vector<ImpulseResponseInfo> list;

    for (int i = 0; i < count; ++i)
    {
        const auto fileName = juce::String::fromUTF8 (fileNames[i]);
        if (! fileName.endsWithIgnoreCase (".wav"))
            continue;

        // Only the last dot is removed, so "Room.Big.wav" shows as "Room.Big".
        const auto dot = fileName.lastIndexOfChar ('.');
        list.push_back ({ juce::String::fromUTF8 (resourceNames[i]),
                          dot >= 0 ? fileName.substring (0, dot) : fileName });
    }

    // Code point order, so the indexes stored by the reverb type never depend on the locale.
    std::stable_sort (list.begin(), list.end(), [] (const auto& a, const auto& b)
                      { return a.displayName.compare (b.displayName) < 0; });
    return list;
}

int findImpulseResponse (const std::vector<ImpulseResponseInfo>& list, const juce::String& displayName)
{
    // Stable sorting keeps duplicate display names in table order, and this returns the first of
    // them.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].displayName == displayName)
            return static_cast<int> (i);

    return -1;
}
