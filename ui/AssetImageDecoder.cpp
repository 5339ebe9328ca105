#include "ui/AssetImageDecoder.h"

#include "ui/ImageHeader.h"

#include <png.h>

namespace
{
juce::Image decodePng (const void* data, size_t size)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;

    if (png_image_begin_read_from_memory (&png, data, size) == 0)
        return {};

    png.format = PNG_FORMAT_BGRA;

    juce::Image image (juce::Image::ARGB, (int) png.width, (int) png.height, false);
    bool decoded = false;
    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

        // The framework keeps ARGB pixels as premultiplied B, G, R, A bytes on little-endian
        // machines, which is the order libpng writes for BGRA; big-endian ones differ.
        if (pixels.pixelStride == 4 && juce::ByteOrder::isBigEndian() == false)
        {
            decoded = png_image_finish_read (&png, nullptr, pixels.data, (png_int_32) pixels.lineStride, nullptr) != 0;

            if (decoded)
                for (int y = 0; y < pixels.height; ++y)
                    for (int x = 0; x < pixels.width; ++x)
                        reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->premultiply();
        }
    }

    png_image_free (&png);

    if (! decoded)
        return {};

    return image;
}
} // namespace

juce::Image decodeAssetImage (const void* data, size_t size)
{
    if (! ImageHeader::isDecodable (data, size))
        return {};

    return decodePng (data, size);
}
