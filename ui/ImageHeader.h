#pragma once

#include <juce_core/juce_core.h>

/** Checks a bitmap before it is decoded. The decoder allocates whatever size a header claims, so
    a damaged or hostile file could ask for gigabytes; the header is read first and only PNG
    pictures of a sane size go on to the decoder. Safe on any thread. */
namespace ImageHeader
{
/** Largest width or height accepted (a 256-frame strip of 128-pixel frames still fits). */
constexpr int maxSide = 65535;

/** Largest pixel count accepted: 128 MB of ARGB pixels. */
constexpr juce::int64 maxPixels = (juce::int64) 1 << 25;

/** The width and height a PNG header declares; false for any other or damaged data. */
bool readDimensions (const void* data, size_t size, int& width, int& height);

/** True when the data is a PNG whose declared size is within the limits. */
bool isDecodable (const void* data, size_t size);
} // namespace ImageHeader
