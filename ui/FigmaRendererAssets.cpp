#include "ui/FigmaRenderer.h"

#include "ui/AssetImageDecoder.h"
#include "ui/ResourceByFileName.h"
#include "ui/SvgGuard.h"

#include <atomic>
#include <optional>
#include <thread>

namespace
{
/** Largest asset file read from the asset folder. */
constexpr juce::int64 maxAssetFileBytes = 64 * 1024 * 1024;

std::string makeFrameKey (const juce::String& fileName, int frameCount)
{
    return fileName.toStdString() + "|" + std::to_string (frameCount);
}

/** The UTF-8 text of an SVG asset, or nothing when the bytes are not valid UTF-8 (the string
    class must never see invalid text). A byte-order mark is dropped. */
std::optional<juce::String> textFromUtf8 (const void* data, size_t size)
{
    auto* bytes = static_cast<const char*> (data);

    if (size >= 3 && (juce::uint8) bytes[0] == 0xef && (juce::uint8) bytes[1] == 0xbb && (juce::uint8) bytes[2] == 0xbf)
    {
        bytes += 3;
        size -= 3;
    }

    if (size == 0)
        return juce::String();

    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) size))
        return std::nullopt;

    return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + size));
}

} // namespace

std::unique_ptr<juce::XmlElement> FigmaRenderer::makeSvgFrameDocument (const juce::XmlElement& nested)
{
    auto frame = std::make_unique<juce::XmlElement> ("svg");
    frame->setAttribute ("xmlns", "http://www.w3.org/2000/svg");
    frame->setAttribute ("width", nested.getStringAttribute ("width", "0"));
    frame->setAttribute ("height", nested.getStringAttribute ("height", "0"));

    if (const auto viewBox = nested.getStringAttribute ("viewBox"); viewBox.isNotEmpty())
        frame->setAttribute ("viewBox", viewBox);

    if (const auto fill = nested.getStringAttribute ("fill"); fill.isNotEmpty())
        frame->setAttribute ("fill", fill);

    for (auto* child = nested.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        frame->addChildElement (new juce::XmlElement (*child));

    return frame;
}

//==============================================================================
juce::File FigmaRenderer::findAssetFile (const juce::String& fileName) const
{
    // Asset names are plain file names; anything that could climb out of the folder is none.
    if (assetFolder == juce::File() || fileName.isEmpty() || fileName == "." || fileName == ".."
        || fileName.containsAnyOf ("/\\") || fileName.containsChar (0))
        return {};

    return assetFolder.getChildFile (fileName);
}

juce::Image FigmaRenderer::loadImage (const juce::String& fileName) const
{
    if (useEmbeddedResources)
    {
        const auto resource = getResourceByFileName (fileName);

        if (resource.data == nullptr)
            return {};

        return decodeAssetImage (resource.data, (size_t) resource.size);
    }

    const auto file = findAssetFile (fileName);
    juce::MemoryBlock bytes;

    if (! file.existsAsFile() || file.getSize() > maxAssetFileBytes || ! file.loadFileAsData (bytes))
        return {};

    return decodeAssetImage (bytes.getData(), bytes.getSize());
}

void FigmaRenderer::preloadImages (const juce::StringArray& fileNames)
{
    std::vector<juce::String> pending;

    for (const auto& name : fileNames)
        if (imageCache.find (name.toStdString()) == imageCache.end())
            pending.push_back (name);

    if (pending.empty())
        return;

    // Decoding touches nothing but the bytes and a new image, so files decode on several
    // threads at once; the cache is filled here, on the calling thread.
    std::vector<juce::Image> decoded (pending.size());
    std::atomic<size_t> next { 0 };

    const auto work = [&]
    {
        for (size_t i; (i = next.fetch_add (1)) < pending.size();)
            decoded[i] = loadImage (pending[i]);
    };

    const auto cores = (size_t) juce::jmax (1u, std::thread::hardware_concurrency());
    const auto helpers = juce::jmin (pending.size(), cores, (size_t) 8) - 1;
    std::vector<std::thread> threads;

    for (size_t t = 0; t < helpers; ++t)
        threads.emplace_back (work);

    work();

    for (auto& thread : threads)
        thread.join();

    for (size_t i = 0; i < pending.size(); ++i)
        imageCache[pending[i].toStdString()] = decoded[i];
}

juce::Image FigmaRenderer::getImage (const juce::String& fileName)
{
    const auto key = fileName.toStdString();

    if (const auto found = imageCache.find (key); found != imageCache.end())
        return found->second;

    auto image = loadImage (fileName);
    imageCache[key] = image;
    return image;
}

//==============================================================================
juce::Array<juce::Image> FigmaRenderer::getFilmstripFrames (const juce::String& fileName, const juce::Image& strip,
                                                            int frameCount, bool horizontal)
{
    const auto key = makeFrameKey (fileName, frameCount);

    if (const auto found = filmstripCache.find (key); found != filmstripCache.end())
        return found->second;

    // A missing strip is not remembered, so a later call with the loaded strip still cuts it.
    if (! strip.isValid())
        return {};

    juce::Array<juce::Image> frames;

    // A frame count the strip cannot hold (none, negative, or more frames than pixels) gives
    // no frames rather than a row of empty ones.
    if (frameCount > 0)
    {
        const auto span = (horizontal ? strip.getWidth() : strip.getHeight()) / frameCount;

        if (span > 0)
        {
            frames.ensureStorageAllocated (frameCount);

            for (int j = 0; j < frameCount; ++j)
            {
                const auto area = horizontal ? juce::Rectangle<int> (j * span, 0, span, strip.getHeight())
                                             : juce::Rectangle<int> (0, j * span, strip.getWidth(), span);
                // Frames share the decoded strip's pixels: a copy per frame kept every
                // knob strip in memory twice (well over 100 MB for an open editor). Decoded
                // strips are never drawn into, so sharing is safe.
                frames.add (strip.getClippedImage (area));
            }
        }
    }

    filmstripCache[key] = frames;
    return frames;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> FigmaRenderer::loadSvgDocument (const juce::String& fileName) const
{
    std::optional<juce::String> text;

    if (useEmbeddedResources)
    {
        const auto resource = getResourceByFileName (fileName);

        if (resource.data == nullptr || (size_t) resource.size > SvgGuard::maxTextBytes)
            return nullptr;

        text = textFromUtf8 (resource.data, (size_t) resource.size);
    }
    else
    {
        const auto file = findAssetFile (fileName);
        juce::MemoryBlock bytes;

        if (! file.existsAsFile() || file.getSize() > (juce::int64) SvgGuard::maxTextBytes || ! file.loadFileAsData (bytes))
            return nullptr;

        text = textFromUtf8 (bytes.getData(), bytes.getSize());
    }

    if (! text.has_value() || ! SvgGuard::isTextSafeToParse (*text))
        return nullptr;

    auto document = juce::XmlDocument::parse (*text);

    if (document == nullptr || ! SvgGuard::makeSafeToConvert (*document))
        return nullptr;

    return document;
}

std::vector<std::unique_ptr<juce::Drawable>> FigmaRenderer::getSvgFrames (const juce::String& fileName, int frameCount)
{
    // A static element may say it has no frames at all; it still shows its one picture.
    frameCount = juce::jmax (1, frameCount);
    const auto key = makeFrameKey (fileName, frameCount);

    std::vector<std::unique_ptr<juce::Drawable>> result;

    if (const auto found = svgCache.find (key); found != svgCache.end())
    {
        for (const auto& drawable : found->second)
            result.push_back (drawable->createCopy());

        return result;
    }

    const auto document = loadSvgDocument (fileName);

    if (document == nullptr)
    {
        juce::Logger::outputDebugString ("FigmaRenderer: failed to parse SVG XML: " + fileName);
        return result;
    }

    std::vector<const juce::XmlElement*> nested;
    for (auto* child = document->getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (child->getTagName() == "svg")
            nested.push_back (child);

    if ((int) nested.size() < frameCount)
    {
        if (auto drawable = juce::Drawable::createFromSVG (*document))
            result.push_back (std::move (drawable));
    }
    else
    {
        for (int k = 0; k < frameCount; ++k)
            if (auto drawable = juce::Drawable::createFromSVG (*makeSvgFrameDocument (*nested[(size_t) k])))
                result.push_back (std::move (drawable));
    }

    auto& cached = svgCache[key];
    for (const auto& drawable : result)
        cached.push_back (drawable->createCopy());

    return result;
}

//==============================================================================
std::string FigmaRenderer::makeTypefaceKey (const juce::String& family, int weight)
{
    return family.toStdString() + "|" + std::to_string (weight);
}

void FigmaRenderer::registerTypeface (const juce::String& family, int weight, juce::Typeface::Ptr typeface)
{
    typefaces[makeTypefaceKey (family, weight)] = std::move (typeface);
}

juce::Typeface::Ptr FigmaRenderer::getTypeface (const juce::String& family, int weight) const
{
    if (const auto found = typefaces.find (makeTypefaceKey (family, weight)); found != typefaces.end())
        return found->second;

    return nullptr;
}
