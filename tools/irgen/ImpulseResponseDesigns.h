#pragma once

#include <string>
#include <vector>

/** One rendered stereo impulse response, already normalised, trimmed and ready to store. */
struct RenderedImpulseResponse
{
    std::vector<double> left, right;
    int sampleRate = 0;
};

/** The reverb's impulse responses, each modelled with plain DSP from a fixed seed so every build
    renders the same bytes. The names are the WAV file names the content set ships. */
namespace ImpulseResponseDesigns
{
constexpr int sampleRate = 48000;

/** The convolver's longest impulse response; a design never renders more. */
constexpr int maxLength = 262144;

/** Below this magnitude a sample counts as silence when the tail is trimmed. */
constexpr double silenceThreshold = 1.6e-5;

const std::vector<std::string>& fileNames();

/** Renders the design with that file name; false for an unknown name. */
bool render (const std::string& fileName, RenderedImpulseResponse& out);
} // namespace ImpulseResponseDesigns
