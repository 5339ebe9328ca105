#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace demokit
{
/** The "bloom" microphone pair of the demo kit: a hit heard from a distance in a synthetic
    room. The output sums a delayed, darker copy of the direct sound, a set of early
    reflections and a late tail from an eight-line feedback delay network with frequency-
    dependent decay. Everything is deterministic: the reflection pattern comes from a seeded
    generator, so one seed always gives the same room, and different seeds give the small
    differences between round robins.

    Offline, any thread.
*/
class SyntheticRoom
{
public:
    struct Settings
    {
        double sampleRate = 44100.0;
        float decaySeconds = 0.8f;   // RT60 of the late tail at low frequencies
        float size = 1.0f;           // scales every delay
        float directGain = 0.35f;
        float earlyGain = 0.5f;
        float lateGain = 0.35f;
        juce::uint32 seed = 1;
    };

    /** Renders the room pair for a stereo (or mono) input; the output has two channels and
        input length + tailSamples frames. */
    static juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& input, int tailSamples,
                                             const Settings&);
};
} // namespace demokit
