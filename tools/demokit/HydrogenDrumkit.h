#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace demokit
{
/** One drum kit in Hydrogen's format: a folder with "drumkit.xml" and the audio files its
    layers name. Only what the demo-kit builder needs is read: the kit's name, author and
    licence, and per instrument its name, gain and velocity layers.

    Plain data; load() runs on whichever thread builds the demo kit.
*/
struct HydrogenDrumkit
{
    struct Layer
    {
        juce::File file;
        float minVelocity = 0.0f;
        float maxVelocity = 1.0f;
        float gain = 1.0f;
        float pitchSemitones = 0.0f;
    };

    struct Instrument
    {
        juce::String name;
        float gain = 1.0f;
        /** Layers whose file exists, softest first (by lower, then upper velocity bound). */
        std::vector<Layer> layers;
    };

    juce::File folder;
    juce::String name, author, license;
    std::vector<Instrument> instruments;

    /** Reads folder/drumkit.xml; nothing when the file is missing or is not a drum kit. */
    static std::optional<HydrogenDrumkit> load (const juce::File& kitFolder);

    /** The first instrument with exactly this name, or null. */
    const Instrument* findInstrument (const juce::String& instrumentName) const;
};
} // namespace demokit
