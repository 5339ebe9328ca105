/*
 * Builds a demo drum kit from installed Hydrogen drum kits: for each planned variation it reads a
 * spread of velocity layers for every named instrument, derives round robins by small pitch, gain
 * and timing shifts, optionally turns hits into drags or chokes, and renders each hit as three
 * stereo microphone pairs (dry, grit stage, synthetic room) in a six-channel buffer. All samples
 * of a variation share one normalising gain per pair and are written as 24-bit WAV files. build
 * first validates the whole plan and creates the lane folders, then runs workers that take
 * variation indices from an atomic counter. The workers share a BuildContext whose mutex guards
 * the report, the kit cache and the written flags. Once the workers have joined, lanes with no
 * written variation are reported as missing.
 */
#include "DemoKitBuilder.h"

#include "GritStage.h"
#include "HydrogenDrumkit.h"
#include "SincResampler.h"
#include "SyntheticRoom.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

namespace demokit
{
namespace
{
/** The small differences that turn one recording into round robins: a few cents of pitch,
    a fraction of a dB and a fraction of a millisecond. Round robin 1 is the recording. */
struct RoundRobinVariation
{
    // Pitch offset that prepareHit turns into a resampling ratio of 2^(cents/1200).
    double cents;
    // Applied to all six channels as the last step of renderPairs.
    double gainDb;
    // Moves where the onset lands relative to the lead-in; a positive value places it later.
    double shiftMs;
};

// Indexed by round-robin number; checkVariation limits roundRobins to maxRoundRobins, so the index
// stays in range. At 48 kHz, round robin 2 lands 0.35 ms later, which is 17 frames.
constexpr RoundRobinVariation roundRobinVariations[DemoKitBuilder::maxRoundRobins] {
    { 0.0, 0.0, 0.0 },
    { 7.0, -0.6, 0.35 },
    { -6.0, 0.4, -0.25 },
    { 3.5, -0.9, 0.2 },
    { -9.0, -0.3, 0.45 },
};

/** Per-lane colour of the microphone pairs. */
struct LaneTone
{
    float gritHighPassHz;
    float gritDriveDb;
    float roomDecaySeconds;
};

// Lanes 3 and 4 share a tone, as do lanes 5 and 6. Lanes 7 to 9, which checkVariation still
// accepts, fall through to the default.
LaneTone getLaneTone (int lane)
{
    switch (lane)
    {
        case 0:  return { 120.0f, 12.0f, 0.7f };
        case 1:  return { 350.0f, 16.0f, 0.8f };
        case 2:  return { 700.0f, 10.0f, 0.7f };
        case 3:
        case 4:  return { 160.0f, 14.0f, 0.8f };
        case 5:
        case 6:  return { 600.0f, 8.0f, 1.0f };
        default: return { 400.0f, 12.0f, 0.7f };
    }
}

// Peak levels of the three pairs after normalising a variation (dBFS).
constexpr float pairTargetDb[3] { -1.0f, -3.0f, -3.0f };

// With a peak of 0.8, the onset is the first frame whose loudest channel reaches 0.024.
constexpr double onsetThreshold = 0.03;     // of the peak: where a hit starts
// Becomes 96 frames at 48 kHz.
constexpr double preOnsetMs = 2.0;          // kept before the onset, faded in
// Tail length passed to SyntheticRoom in seconds, converted to frames at the variation's rate.
constexpr double roomTailSeconds = 0.6;
// Equals a linear ratio of about 0.002, measured against the loudest pair's peak.
constexpr double tailFloorDb = -54.0;       // a tail below this (re the sample's peak) is cut

/** A recording ready to be placed: stereo, at the variation's rate, starting a little before
    its onset. */
struct Hit
{
    juce::AudioBuffer<float> audio;
    // Index of the onset inside audio, which equals the length of the kept pre-roll.
    int onset = 0;
};

/** The source recordings of one instrument: the chosen velocity layers, softest first. */
struct SourceInstrument
{
    std::vector<juce::AudioBuffer<float>> layers; // stereo, at the variation's rate
    // Passed to GritStage, so every layer is driven against the loudest layer's level.
    float referencePeak = 0.0f;                   // loudest layer's peak
};

// Channels past the buffer's count are ignored, so an out-of-range pair yields 0.
float peakOf (const juce::AudioBuffer<float>& buffer, int channel0, int numChannels)
{
    float peak = 0.0f;
    for (int ch = channel0; ch < channel0 + numChannels && ch < buffer.getNumChannels(); ++ch)
        peak = juce::jmax (peak, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));
    return peak;
}

// Spreads the picks evenly from the softest to the loudest layer. With 8 available and 3 wanted, i
// * 7 / 2 gives 0, 3.5 and 7, which round to {0, 4, 7}. A single pick is always the loudest layer.
// A maxLayers of zero or less counts as 1.
std::vector<int> chooseLayers (int available, int maxLayers)
{
    std::vector<int> chosen;
    const int count = juce::jmin (available, juce::jmax (1, maxLayers));
    if (count == 1)
    {
        chosen.push_back (available - 1);
        return chosen;
    }

    for (int i = 0; i < count; ++i)
        chosen.push_back ((int) std::lround ((double) i * (available - 1) / (count - 1)));
    return chosen;
}

/** Reads a file as stereo float at the given rate (mono is doubled; further channels are
    dropped), applying the layer's pitch and gain. */
bool readRecording (juce::AudioFormatManager& formats, const HydrogenDrumkit::Layer& layer, float instrumentGain,
                    double targetRate, juce::AudioBuffer<float>& result)
{
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (layer.file));
    // Rejects unreadable, empty or rateless files and any longer than 60 seconds at their own
    // rate.
    if (reader == nullptr || reader->sampleRate <= 0.0 || reader->numChannels < 1
        || reader->lengthInSamples < 1 || reader->lengthInSamples > (juce::int64) reader->sampleRate * 60)
        return false;

    const int length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> raw (2, length);
    raw.clear();
    // The right channel is filled only from stereo files; a mono file fills channel 0, which is
    // then copied to channel 1.
    if (! reader->read (&raw, 0, length, 0, true, reader->numChannels > 1))
        return false;

    if (reader->numChannels == 1)
        raw.copyFrom (1, 0, raw, 0, 0, length);

    // Rate conversion and the layer's pitch are applied in a single resampling pass. A 44.1 kHz
    // file targeted at 48 kHz and raised 12 semitones gives 0.91875 * 2 = 1.8375.
    const double speed = reader->sampleRate / targetRate * std::pow (2.0, layer.pitchSemitones / 12.0);
    result = SincResampler::process (raw, speed);
    result.applyGain (layer.gain * instrumentGain);
    return true;
}

/** Resamples a recording by a pitch change and cuts it to start preOnsetMs before its onset
    (the first frame reaching onsetThreshold of its peak), with a raised-cosine fade-in over
    that part. */
Hit prepareHit (const juce::AudioBuffer<float>& recording, double cents, double sampleRate)
{
    Hit hit;
    // Seven cents gives a ratio of about 1.00405.
    auto audio = SincResampler::process (recording, std::pow (2.0, cents / 1200.0));
    const int length = audio.getNumSamples();
    const float peak = peakOf (audio, 0, audio.getNumChannels());
    // A silent recording returns an empty Hit with onset 0.
    if (peak <= 1.0e-6f)
        return hit;

    int onset = 0;
    for (; onset < length; ++onset)
    {
        float level = 0.0f;
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            level = juce::jmax (level, std::abs (audio.getSample (ch, onset)));
        if (level >= peak * onsetThreshold)
            break;
    }

    // The pre-roll is capped at the onset, so start never goes negative. An onset at frame 50 with
    // 96 wanted keeps 50 frames and starts at 0.
    const int pre = juce::jmin (onset, (int) std::lround (preOnsetMs * 0.001 * sampleRate));
    const int start = onset - pre;
    hit.audio.setSize (audio.getNumChannels(), length - start);
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        hit.audio.copyFrom (ch, 0, audio, ch, start, length - start);
        // The gain rises from 0 at the first kept frame to almost 1 just before the onset.
        for (int i = 0; i < pre; ++i)
            hit.audio.setSample (ch, i, hit.audio.getSample (ch, i)
                                            * (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * i / pre)));
    }
    hit.onset = pre;
    return hit;
}

// Mixing is clipped at the end of dest; an offset at or past its end adds nothing.
void addInto (juce::AudioBuffer<float>& dest, const juce::AudioBuffer<float>& source, int offset, float gain)
{
    const int count = juce::jmin (source.getNumSamples(), dest.getNumSamples() - offset);
    for (int ch = 0; ch < dest.getNumChannels() && ch < source.getNumChannels(); ++ch)
        if (count > 0)
            dest.addFrom (ch, offset, source, ch, 0, count, gain);
}

/** A drag: two soft grace strokes (from a softer layer, at a lower level), then the hit. The
    first grace stroke is the start of the sample. */
Hit makeDrag (const Hit& main, const Hit& grace, int roundRobin, double sampleRate)
{
    // The spacing varies by ±5% with rr % 3: 34.2 ms, 36 ms or 37.8 ms. At 48 kHz the first is
    // 1642 frames.
    const double spacingSeconds = 0.036 * (1.0 + 0.05 * (roundRobin % 3 - 1));
    const int spacing = (int) std::lround (spacingSeconds * sampleRate);
    // If the main hit has the longer pre-roll, the grace strokes start later so the main hit never
    // starts before frame 0.
    const int graceStart = juce::jmax (0, main.onset - grace.onset); // keeps the main hit's pre-roll
    // Chosen so the main onset falls exactly two spacings after the first grace onset.
    const int mainStart = graceStart + grace.onset + 2 * spacing - main.onset;

    Hit drag;
    // Long enough for both the second grace stroke and the main hit to end.
    const int length = juce::jmax (graceStart + spacing + grace.audio.getNumSamples(),
                                   mainStart + main.audio.getNumSamples());
    drag.audio.setSize (2, length);
    drag.audio.clear();
    addInto (drag.audio, grace.audio, graceStart, 0.5f);
    addInto (drag.audio, grace.audio, graceStart + spacing, 0.65f);
    addInto (drag.audio, main.audio, mainStart, 1.0f);
    // The drag's onset is the first grace stroke's onset, so renderPairs aligns the lead-in to the
    // grace stroke rather than the main hit.
    drag.onset = graceStart + grace.onset;
    return drag;
}

/** A choke: the hit rings briefly, then a hand grabs the cymbal and it falls silent with a
    raised-cosine fade. */
Hit makeChoke (const Hit& hit, int layer, int roundRobin, double sampleRate)
{
    // Louder layers and later round robins ring longer. Layer 2 with round robin 1 holds for 0.09
    // + 0.024 + 0.008 = 0.122 s after the onset.
    const double holdSeconds = 0.09 + 0.012 * layer + 0.008 * roundRobin;
    const double fadeSeconds = 0.06;
    const int hold = hit.onset + (int) std::lround (holdSeconds * sampleRate);
    const int fade = (int) std::lround (fadeSeconds * sampleRate);

    Hit choke;
    // If the hit ends before hold + fade, it is cut there and the fade stops short of silence.
    const int length = juce::jmin (hit.audio.getNumSamples(), hold + fade);
    choke.audio.setSize (hit.audio.getNumChannels(), length);
    for (int ch = 0; ch < hit.audio.getNumChannels(); ++ch)
    {
        choke.audio.copyFrom (ch, 0, hit.audio, ch, 0, length);
        // The gain falls from 1 at hold towards 0 over fade frames; if hold reaches length,
        // nothing is faded.
        for (int i = hold; i < length; ++i)
            choke.audio.setSample (ch, i, choke.audio.getSample (ch, i)
                                              * (float) (0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * (i - hold) / fade)));
    }
    choke.onset = hit.onset;
    return choke;
}

/** One finished sample before normalisation. */
struct RenderedSample
{
    juce::File file;
    juce::AudioBuffer<float> audio; // 6 channels
};

/** Places a dry hit after the lead-in, renders the three pairs and trims the tail. */
juce::AudioBuffer<float> renderPairs (const Hit& dry, const VariationPlan& variation, const ArticulationPlan& plan,
                                      float referencePeak, int roundRobin, double sampleRate)
{
    const auto tone = getLaneTone (variation.lane);
    const auto& rr = roundRobinVariations[roundRobin];

    GritStage::Settings grit;
    grit.sampleRate = sampleRate;
    grit.referencePeak = referencePeak;
    grit.driveDb = tone.gritDriveDb;
    grit.highPassHz = tone.gritHighPassHz;
    const auto gritAudio = GritStage::process (dry.audio, grit);

    SyntheticRoom::Settings room;
    room.sampleRate = sampleRate;
    room.decaySeconds = tone.roomDecaySeconds;
    // The seed depends on the folder name and the round robin, so a rebuild reproduces the same
    // room while each round robin gets its own.
    room.seed = (juce::uint32) variation.folder.hashCode() + 7919u * (juce::uint32) roundRobin;
    const auto bloomAudio = SyntheticRoom::process (dry.audio, (int) std::lround (roomTailSeconds * sampleRate), room);

    const int leadIn = DemoKitBuilder::getLeadInFrames (sampleRate);
    // Places the dry onset at the lead-in plus the round-robin shift. If the onset lies further in
    // than that point, the offset clamps at 0 and the hit starts at frame 0.
    const int offset = juce::jmax (0, leadIn + (int) std::lround (rr.shiftMs * 0.001 * sampleRate) - dry.onset);
    const int fullLength = offset + bloomAudio.getNumSamples();

    juce::AudioBuffer<float> out (DemoKitBuilder::numChannels, fullLength);
    out.clear();
    for (int ch = 0; ch < 2; ++ch)
    {
        // A mono dry or grit buffer feeds both channels of its pair from channel 0.
        const int source = juce::jmin (ch, dry.audio.getNumChannels() - 1);
        out.copyFrom (ch, offset, dry.audio, source, 0, dry.audio.getNumSamples());
        out.copyFrom (2 + ch, offset, gritAudio, source, 0, gritAudio.getNumSamples());
        out.copyFrom (4 + ch, offset, bloomAudio, ch, 0, bloomAudio.getNumSamples());
    }

    // Trim: the tail ends where every channel stays below the floor, at the latest maxSeconds
    // after the lead-in; a tail cut short is faded out over a longer stretch.
    float floor = 0.0f;
    // The floor is relative to the loudest pair. A peak of 0.5 gives a floor of about 0.001.
    for (int pair = 0; pair < 3; ++pair)
        floor = juce::jmax (floor, peakOf (out, pair * 2, 2));
    floor *= (float) std::pow (10.0, tailFloorDb / 20.0);

    // Each channel's backward scan stops at the current end, so end becomes one past the latest
    // frame above the floor on any channel. It is never earlier than just after the lead-in.
    int end = leadIn + 1;
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
    {
        const float* data = out.getReadPointer (ch);
        for (int i = fullLength - 1; i >= end; --i)
            if (std::abs (data[i]) > floor)
            {
                end = i + 1;
                break;
            }
    }

    // A 5 ms margin is kept past the last audible frame.
    end = juce::jmin (fullLength, end + (int) std::lround (0.005 * sampleRate));
    // plan.maxSeconds counts from the lead-in, not from the start of the file.
    const int cap = leadIn + (int) std::lround (plan.maxSeconds * sampleRate);
    const bool capped = end > cap;
    end = juce::jmin (end, cap);

    const int body = end - leadIn;
    // A capped tail fades over up to 0.3 s, and a natural end over up to 20 ms. Both are limited
    // to a quarter of the body: at 48 kHz with a body of 24000 frames, an uncapped fade is
    // min(960, 6000) = 960.
    const int fade = capped ? (int) juce::jmin (0.3 * sampleRate, 0.25 * body)
                            : (int) juce::jmin (0.02 * sampleRate, 0.25 * body);

    // Shrinks the buffer while keeping its existing content.
    out.setSize (out.getNumChannels(), end, true, false, false);
    // The last frame gets gain 0, and the gain rises towards 1 going back fade frames.
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        for (int i = 0; i < fade; ++i)
            out.setSample (ch, end - 1 - i, out.getSample (ch, end - 1 - i)
                                                 * (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * i / fade)));

    out.applyGain ((float) std::pow (10.0, rr.gainDb / 20.0));
    return out;
}

/** Everything one worker needs to build variations; results are merged under the lock. */
struct BuildContext
{
    const DemoKitPlan& plan;
    const DemoKitBuilder::Options& options;
    std::mutex mutex;    // guards report, kits and written
    std::mutex logMutex; // keeps log lines whole
    DemoKitBuilder::Report report;
    // A failed load is stored as an empty optional, so each kit name is loaded at most once per
    // build.
    std::map<juce::String, std::optional<HydrogenDrumkit>> kits;
    // One flag per plan variation, by index; build reads the flags after the workers join to find
    // uncovered lanes.
    std::vector<bool> written;

    void log (const juce::String& line)
    {
        const std::lock_guard<std::mutex> lock (logMutex);
        if (options.log)
            options.log (line);
    }

    // The load runs under the lock, so other workers wait for it. The returned pointer stays valid
    // because map nodes never move and no entries are erased.
    const HydrogenDrumkit* getKit (const juce::String& name)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        auto found = kits.find (name);
        if (found == kits.end())
            found = kits.emplace (name, HydrogenDrumkit::load (options.drumkitsFolder.getChildFile (name))).first;
        return found->second.has_value() ? &*found->second : nullptr;
    }
};

/** Checks that a variation names a lane and carries exactly that lane's articulations. */
juce::String checkVariation (const VariationPlan& variation)
{
    // Only lanes 0 to 9 exist.
    if (! juce::isPositiveAndBelow (variation.lane, 10))
        return "lane " + juce::String (variation.lane) + " does not exist";

    // The folder must be a single, non-empty path component with no leading or trailing spaces.
    if (variation.folder.isEmpty() || variation.folder.containsAnyOf ("/\\") || variation.folder.trim() != variation.folder)
        return "variation folder \"" + variation.folder + "\" cannot be a folder name";

    juce::StringArray names;
    for (auto& articulation : variation.articulations)
    {
        if (! juce::isPositiveAndNotGreaterThan (articulation.roundRobins, DemoKitBuilder::maxRoundRobins))
            return "round robins of " + articulation.articulation + " must be 1 to 5";
        if (articulation.maxSeconds <= 0.0)
            return "maximum length of " + articulation.articulation + " must be positive";
        names.add (articulation.articulation);
    }

    // Both lists are sorted before comparing, so order does not matter but duplicates and
    // omissions do.
    auto expected = DemoKitPlan::getLaneArticulations (variation.lane);
    names.sort (true);
    expected.sort (true);
    if (names != expected)
        return "articulations " + names.joinIntoString (", ") + " differ from the lane's "
               + expected.joinIntoString (", ");

    return {};
}

void buildVariation (BuildContext& context, size_t index, juce::AudioFormatManager& formats)
{
    const auto& variation = context.plan.variations[index];
    const auto& options = context.options;

    // Sources first: a variation is written whole or not at all.
    std::map<std::pair<juce::String, juce::String>, SourceInstrument> sources;
    // Set from the first layer opened and shared by every source of the variation, so all
    // instruments are resampled to one rate.
    double sampleRate = 0.0;

    for (auto& articulation : variation.articulations)
    {
        const auto key = std::make_pair (articulation.kit, articulation.instrument);
        // Articulations that share a kit and instrument read its recordings only once.
        if (sources.count (key) != 0)
            continue;

        const auto* kit = context.getKit (articulation.kit);
        const auto* instrument = kit != nullptr ? kit->findInstrument (articulation.instrument) : nullptr;
        juce::String missing;
        if (kit == nullptr)
            missing = "kit \"" + articulation.kit + "\" not found";
        else if (instrument == nullptr || instrument->layers.empty())
            missing = "no recordings of \"" + articulation.instrument + "\" in \"" + articulation.kit + "\"";

        SourceInstrument source;
        juce::String unreadable;
        if (missing.isEmpty())
        {
            // Layer indices come back ascending, so source.layers is softest first and its index
            // is the V number in file names.
            for (int layerIndex : chooseLayers ((int) instrument->layers.size(), options.maxVelocityLayers))
            {
                const auto& layer = instrument->layers[(size_t) layerIndex];
                if (sampleRate <= 0.0)
                {
                    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (layer.file));
                    sampleRate = reader != nullptr ? reader->sampleRate : 0.0;
                }

                juce::AudioBuffer<float> audio;
                if (sampleRate <= 0.0 || ! readRecording (formats, layer, instrument->gain, sampleRate, audio))
                {
                    unreadable = "cannot read " + layer.file.getFullPathName();
                    break;
                }

                // A silent layer counts as missing, so the variation is skipped rather than
                // reported as an error.
                if (peakOf (audio, 0, 2) <= 1.0e-6f)
                {
                    missing = "silent recording " + layer.file.getFullPathName();
                    break;
                }

                source.referencePeak = juce::jmax (source.referencePeak, peakOf (audio, 0, 2));
                source.layers.push_back (std::move (audio));
            }
        }

        // A kit or instrument that is not installed leaves its variation out. A recording the kit
        // lists and that was there when the kit was read, but cannot be read now, is a fault: the
        // kit would come out short of a variation that its sources hold.
        if (unreadable.isNotEmpty())
        {
            const std::lock_guard<std::mutex> lock (context.mutex);
            context.report.errors.add (variation.folder + ": " + unreadable);
            return;
        }

        if (missing.isNotEmpty())
        {
            const std::lock_guard<std::mutex> lock (context.mutex);
            context.report.skippedVariations.add (variation.folder + ": " + missing);
            return;
        }

        sources.emplace (key, std::move (source));
    }

    const auto variationFolder = options.outputFolder.getChildFile (DemoKitPlan::getLaneFolder (variation.lane))
                                     .getChildFile (variation.folder);
    std::vector<RenderedSample> samples;

    for (auto& articulation : variation.articulations)
    {
        // at() finds every key, because each articulation either added its source or returned
        // early.
        const auto& source = sources.at (std::make_pair (articulation.kit, articulation.instrument));
        const int numLayers = (int) source.layers.size();

        for (int layer = 0; layer < numLayers; ++layer)
        {
            for (int rr = 0; rr < articulation.roundRobins; ++rr)
            {
                const double cents = roundRobinVariations[rr].cents;
                auto dry = prepareHit (source.layers[(size_t) layer], cents, sampleRate);

                if (articulation.derivation == Derivation::drag)
                {
                    // The grace stroke comes from two layers softer, clamped at the softest, with
                    // its pitch moved against the main hit's.
                    const auto grace = prepareHit (source.layers[(size_t) juce::jmax (0, layer - 2)],
                                                   -cents * 0.5 + 4.0, sampleRate);
                    dry = makeDrag (dry, grace, rr, sampleRate);
                }
                else if (articulation.derivation == Derivation::choke)
                {
                    dry = makeChoke (dry, layer, rr, sampleRate);
                }

                RenderedSample sample;
                sample.file = variationFolder.getChildFile (DemoKitBuilder::getSampleFileName (articulation.articulation, layer, rr));
                sample.audio = renderPairs (dry, variation, articulation, source.referencePeak, rr, sampleRate);
                samples.push_back (std::move (sample));
            }
        }
    }

    // One gain per microphone pair for the whole variation keeps the level steps between
    // layers and articulations as recorded.
    float pairGain[3] {};
    // Each pair's gain brings its loudest sample to pairTargetDb. A peak of 0.5 with a -1 dB
    // target gives 0.891 / 0.5 ≈ 1.78. An all-silent pair gets gain 0.
    for (int pair = 0; pair < 3; ++pair)
    {
        float peak = 0.0f;
        for (auto& sample : samples)
            peak = juce::jmax (peak, peakOf (sample.audio, pair * 2, 2));
        pairGain[pair] = peak > 1.0e-9f ? juce::Decibels::decibelsToGain (pairTargetDb[pair]) / peak : 0.0f;
    }

    // Any earlier output of this variation is removed, so stale files never remain next to new
    // ones.
    variationFolder.deleteRecursively();
    if (! variationFolder.createDirectory())
    {
        const std::lock_guard<std::mutex> lock (context.mutex);
        context.report.errors.add ("cannot create " + variationFolder.getFullPathName());
        return;
    }

    juce::int64 bytes = 0;
    juce::WavAudioFormat wav;
    for (auto& sample : samples)
    {
        for (int ch = 0; ch < DemoKitBuilder::numChannels; ++ch)
            sample.audio.applyGain (ch, 0, sample.audio.getNumSamples(), pairGain[ch / 2]);

        auto stream = sample.file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer;
        if (stream != nullptr)
        {
            // On success the writer owns the stream, so it is released here. On failure the
            // unique_ptr still deletes it.
            writer.reset (wav.createWriterFor (stream.get(), sampleRate, DemoKitBuilder::numChannels, 24, {}, 0));
            if (writer != nullptr)
                stream.release();
        }

        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (sample.audio, 0, sample.audio.getNumSamples()))
        {
            const std::lock_guard<std::mutex> lock (context.mutex);
            context.report.errors.add ("cannot write " + sample.file.getFullPathName());
            return;
        }

        bytes += (juce::int64) sample.audio.getNumSamples() * DemoKitBuilder::numChannels * 2;
    }

    {
        // All shared totals change under one lock, together with this variation's written flag.
        const std::lock_guard<std::mutex> lock (context.mutex);
        context.report.variationsWritten++;
        context.report.samplesWritten += (int) samples.size();
        context.report.packedBytes += bytes;
        context.written[index] = true;
    }

    context.log (DemoKitPlan::getLaneFolder (variation.lane) + "/" + variation.folder + ": "
                 + juce::String ((int) samples.size()) + " samples, "
                 + juce::String ((double) bytes / 1.0e6, 1) + " MB at " + juce::String (sampleRate, 0) + " Hz");
}
} // namespace

// Truncates to whole frames.
int DemoKitBuilder::getLeadInFrames (double sampleRate)
{
    return (int) (leadInMs * 0.001 * sampleRate);
}

// Layer and round robin are 1-based in the name: layer 0 with round robin 0 gives
// "Hit_X_V1_RR1.wav".
juce::String DemoKitBuilder::getSampleFileName (const juce::String& articulation, int layer, int roundRobin)
{
    return "Hit_" + articulation + "_V" + juce::String (layer + 1) + "_RR" + juce::String (roundRobin + 1) + ".wav";
}

DemoKitBuilder::Report DemoKitBuilder::build (const DemoKitPlan& plan, const Options& options)
{
    BuildContext context { plan, options, {}, {}, {}, {}, std::vector<bool> (plan.variations.size(), false) };

    juce::StringArray folders;
    for (auto& variation : plan.variations)
    {
        const auto fault = checkVariation (variation);
        if (fault.isNotEmpty())
            context.report.errors.add (variation.folder + ": " + fault);
        else if (folders.contains (variation.folder, true))
            context.report.errors.add (variation.folder + ": folder name used twice (names must differ in more than case)");
        folders.add (variation.folder);
    }

    // Nothing is built if any variation is invalid.
    if (! context.report.errors.isEmpty())
        return context.report;

    // The lane folders are made here, before the workers start, so two workers never race to
    // create the same parent folder.
    for (auto& variation : plan.variations)
    {
        const auto laneFolder = options.outputFolder.getChildFile (DemoKitPlan::getLaneFolder (variation.lane));
        if (! laneFolder.isDirectory() && ! laneFolder.createDirectory())
        {
            context.report.errors.add ("cannot create " + laneFolder.getFullPathName());
            return context.report;
        }
    }

    // Each index is taken by exactly one worker, and each worker stops at the first index past the
    // end.
    std::atomic<size_t> nextVariation { 0 };
    const auto worker = [&context, &nextVariation]
    {
        // Each worker has its own format manager, so readers are never shared between threads.
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();

        for (size_t index = nextVariation++; index < context.plan.variations.size(); index = nextVariation++)
            buildVariation (context, index, formats);
    };

    std::vector<std::thread> threads;
    // Starts numThreads - 1 extra threads, and the calling thread works too; a value of 1 or less
    // builds on the caller only.
    for (int i = 1; i < juce::jmax (1, options.numThreads); ++i)
        threads.emplace_back (worker);
    worker();
    for (auto& thread : threads)
        thread.join();

    // Lanes are compared by folder name. Uncovered lanes are added, and the empty strings added
    // for covered lanes are then removed.
    for (int lane = 0; lane < 10; ++lane)
    {
        bool covered = false;
        for (size_t i = 0; i < plan.variations.size(); ++i)
            covered = covered || (context.written[i] && DemoKitPlan::getLaneFolder (plan.variations[i].lane) == DemoKitPlan::getLaneFolder (lane));

        context.report.missingLanes.addIfNotAlreadyThere (covered ? juce::String() : DemoKitPlan::getLaneFolder (lane));
    }
    context.report.missingLanes.removeEmptyStrings();

    return context.report;
}

juce::String DemoKitBuilder::createCreditsText (const DemoKitPlan& plan, const juce::File& drumkitsFolder)
{
    juce::String text;
    text << "The demo kit's samples are made from these drum kits of Debian's hydrogen-drumkits\n"
         << "package, converted on this computer. They keep the licences of the kits:\n\n";

    for (auto& name : plan.getKitNames())
    {
        // A kit that fails to load is left out of the credits.
        if (auto kit = HydrogenDrumkit::load (drumkitsFolder.getChildFile (name)))
        {
            text << "- \"" << (kit->name.isNotEmpty() ? kit->name : name) << "\"";
            if (kit->author.isNotEmpty())
                text << " by " << kit->author;
            text << "; licence: " << (kit->license.isNotEmpty() ? kit->license : juce::String ("see the kit")) << "\n";
        }
    }
    return text;
}
} // namespace demokit
