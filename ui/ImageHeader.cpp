/*
 * Reads the width and height a PNG header declares without decoding the picture, then checks them
 * against the size limits. readDimensions rejects null and hands the bytes to readPng, which
 * checks the length, the signature and the chunk tag; isDecodable builds on readDimensions.
 */
#include "ui/ImageHeader.h"

#include <cstring>
#include <limits>

namespace
{
juce::uint32 bigEndian32 (const juce::uint8* p) noexcept
{
    return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3];
}

bool readPng (const juce::uint8* p, size_t size, int& width, int& height)
{
    static constexpr juce::uint8 signature[] { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };

    // 24 bytes reach the end of the height field at offsets 20..23, so shorter data is rejected
    // before any read past its end.
    if (size < 24 || std::memcmp (p, signature, sizeof (signature)) != 0 || std::memcmp (p + 12, "IHDR", 4) != 0)
        return false;

    const auto w = bigEndian32 (p + 16);
    const auto h = bigEndian32 (p + 20);

    if (w > (juce::uint32) std::numeric_limits<int>::max() || h > (juce::uint32) std::numeric_limits<int>::max())
        return false;

    width = (int) w;
    height = (int) h;
    return true;
}
} // namespace

namespace ImageHeader
{
bool readDimensions (const void* data, size_t size, int& width, int& height)
{
    if (data == nullptr)
        return false;

    const auto* p = static_cast<const juce::uint8*> (data);
    return readPng (p, size, width, height);
}

bool isDecodable (const void* data, size_t size)
{
    int width = 0, height = 0;

    if (! readDimensions (data, size, width, height))
        return false;

    // The product is taken in 64 bits, since two sides of 65535 would overflow int.
    return width > 0 && height > 0 && width <= maxSide && height <= maxSide
           && (juce::int64) width * height <= maxPixels;
}
} // namespace ImageHeader
