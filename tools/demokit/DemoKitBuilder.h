#pragma once

#include "DemoKitPlan.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace demokit
{
/** Builds the demo kit's sample folder from Hydrogen drum kits.

    For every variation of a plan it reads the source recordings, picks up to five velocity
    layers, makes the round robins from small pitch, gain and timing changes, derives what the
    recordings lack (drags, chokes), renders the three stereo microphone pairs (punch = close,
    grit = driven and high-passed, bloom = the hit in a synthetic room) and writes one 6-channel
    WAV file per layer and round robin:

        <output>/<lane folder>/<variation folder>/Hit_<articulation>_V<layer>_RR<round robin>.wav

    Every file starts with the lead-in that playback skips: the hit begins leadInMs after the
    first frame. The pack writer turns the folder into a sample pack.

    build() runs on the calling thread and uses worker threads of its own; the result depends
    only on the plan and the source files.
*/
class DemoKitBuilder
{
public:
    struct Options
    {
        juce::File drumkitsFolder;   // holds one folder per Hydrogen kit
        juce::File outputFolder;
        int maxVelocityLayers = 5;
        int numThreads = 1;
        std::function<void (const juce::String&)> log; // progress lines; called from any thread
    };

    struct Report
    {
        int variationsWritten = 0;
        int samplesWritten = 0;
        juce::int64 packedBytes = 0;          // sample data as the pack stores it (16-bit)
        juce::StringArray skippedVariations;  // sources not installed or silent: "<folder>: <why>"
        juce::StringArray missingLanes;       // lane folders without any variation
        juce::StringArray errors;             // plan faults, unreadable recordings, write failures

        bool succeeded() const { return errors.isEmpty() && missingLanes.isEmpty(); }
    };

    static Report build (const DemoKitPlan&, const Options&);

    /** Attribution text for the kits a plan uses (names, authors, licences). */
    static juce::String createCreditsText (const DemoKitPlan&, const juce::File& drumkitsFolder);

    static constexpr int leadInMs = 95;
    static constexpr int numChannels = 6;
    static constexpr int maxRoundRobins = 5;

    /** Frames of lead-in at a sample rate: where playback starts. */
    static int getLeadInFrames (double sampleRate);

    /** "Hit_<articulation>_V<layer + 1>_RR<roundRobin + 1>.wav". */
    static juce::String getSampleFileName (const juce::String& articulation, int layer, int roundRobin);
};
} // namespace demokit
