#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace demokit
{
/** The "grit" microphone pair of the demo kit: the close signal driven into a soft, slightly
    asymmetric clipper and then high-passed (12 dB per octave), so the pair carries the
    crunchy upper part of a hit that the mixer can blend in.

    The drive is relative to a reference level (the loudest layer of the drum), so soft layers
    stay cleaner than hard ones, as with a real overdriven channel. Offline, any thread.
*/
class GritStage
{
public:
    struct Settings
    {
        double sampleRate = 44100.0;
        float referencePeak = 1.0f;   // input level that reaches the full drive
        float driveDb = 16.0f;
        float highPassHz = 300.0f;
    };

    /** Returns the processed copy of a buffer (same size and channel count). */
    static juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& input, const Settings&);
};
} // namespace demokit
