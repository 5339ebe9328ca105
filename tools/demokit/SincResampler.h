#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace demokit
{
/** Offline resampling of a whole buffer by a fixed speed factor with a Kaiser-windowed sinc
    (32 taps, polyphase table). Used for the small pitch changes of round robins and for
    Hydrogen's per-layer pitch: output frame j takes the input at position j x speed, so a
    speed above 1 raises the pitch and shortens the sound. Above unity speed the cut-off is
    lowered by the same factor so nothing folds back.

    Stateless between calls; any thread.
*/
class SincResampler
{
public:
    static juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& input, double speed);

    static constexpr int halfTaps = 16;
};
} // namespace demokit
