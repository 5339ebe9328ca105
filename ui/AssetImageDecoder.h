#pragma once

#include <juce_graphics/juce_graphics.h>

/** Decodes the bytes of a bitmap asset into an ARGB image; a null image for anything that is
    not a complete PNG picture of a sane size.

    The data goes straight to libpng's self-contained reading interface, which reports damaged
    data as a failure: the framework's own PNG and JPEG readers crash on truncated or corrupt
    files, so they never see asset bytes. Sizes are checked before anything is allocated
    (ImageHeader). Safe on any thread. */
juce::Image decodeAssetImage (const void* data, size_t size);
