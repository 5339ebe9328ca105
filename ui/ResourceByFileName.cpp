#include "ui/ResourceByFileName.h"

#include "BinaryData.h"

#include <cstring>

UiResourceData getResourceByFileName (const juce::String& fileName)
{
    if (fileName.isEmpty())
        return {};

    const auto* name = fileName.toRawUTF8();

    for (int i = 0; i < BinaryData::uiResourceCount; ++i)
    {
        if (std::strcmp (BinaryData::uiOriginalFilenames[i], name) != 0)
            continue;

        int size = 0;
        if (const auto* data = BinaryData::getUiResource (BinaryData::uiResourceNames[i], size))
            return { data, size };

        return {};
    }

    return {};
}
