#pragma once

#include "effects/BellSection.h"
#include "effects/Glide.h"
#include "effects/OnePoleSection.h"
#include "effects/ShelfSection.h"
#include "effects/StateVariableSection.h"

#include <cstdint>

/** The saturation stage of the channel strip: three laws, chosen per block, that shape one
    stereo frame at a time in double precision at the strip's internal (up-sampled) rate.

    - Type 0: the clean signal blended with a normalised tanh curve, a gentle 8 Hz low boost and a
      10 kHz shelf that follows the amount.
    - Type 1: a harmonic generator that feeds a tanh-driven Chebyshev series (harmonics 2 to 25 in
      fixed proportions), removes its DC and restores the level with two make-up gains.
    - Type 2: a transformer-style circuit with pre-emphasis, filtered feedback, a 900 Hz ripple, a
      low-level noise that modulates the signal, and fixed output equalisation.
    Any other type leaves the frame unchanged.

    Owned by ChannelStripEngine: prepare, setAmount, snapGlides and reset are called from its
    prepare, setParameters, updateStereoCoefficients and reset; processFrame from its process on
    the audio thread. Nothing here allocates.
*/
class SaturationLaws
{
public:
    /** Harmonic proportions of the type-1 series, harmonic 2 to 25 in order. */
    static constexpr int NUM_HARMONICS = 24;
    static const double HARMONIC_TABLE[NUM_HARMONICS];

    /** Starting state of the type-2 noise generator (any non-zero value; zero would stall it). */
    static constexpr std::uint64_t NOISE_SEED = 0x9E3779B97F4A7C15ull;

    SaturationLaws() = default;

    /** Sets every fixed filter to the internal rate, loads the harmonic table and presets the
        type-1 DC removal so that it starts settled. */
    void prepare (double internalSampleRate) noexcept;

    /** New glide targets from the Saturation amount s, and the fixed type-2 settings. */
    void setAmount (double s) noexcept;

    /** Moves the five saturation glides to their targets at once. */
    void snapGlides() noexcept;

    /** Clears every filter state and the feedback values, rewinds the ripple. The noise
        generator keeps running. */
    void reset() noexcept;

    /** Shapes one stereo frame with law `type` (0, 1 or 2); any other type passes it unchanged. */
    void processFrame (int type, double& left, double& right) noexcept;

    double getInternalSampleRate() const noexcept { return internalRate; }

private:
    double processType0 (int channel, double x, double h) noexcept;
    double processType1 (int channel, double t) noexcept;
    void setType2FixedValues() noexcept;
    double nextNoise() noexcept;

    double internalRate = 44100.0;

    // Type 0
    Glide type0Amount { 0.0 };
    OnePoleSection lowBoost;
    ShelfSection type0Shelf;

    // Type 1
    Glide type1Drive { 0.323375 };
    Glide makeUp1 { 4.59445 };
    Glide makeUp2 { 2.05467 };
    double harmonics[NUM_HARMONICS] {};
    double firstHarmonic = 1.0;
    OnePoleSection dcRemoval;
    ShelfSection type1Shelf;

    // Type 2
    Glide type2Drive { 2.567 };
    Glide type2OutputScale { 2.2 };
    double ripplePhase = 0.0;
    double rippleDepth = 0.00032;
    double rippleScale = 6.0;
    double feedbackAmount = 2.905;
    double preEmphasis = -0.8422;
    OnePoleSection preEmphasisReference;
    double previousOutput[2] {};
    StateVariableSection feedbackFilter;
    StateVariableSection type2Highpass;
    std::uint64_t noiseState = NOISE_SEED;
    StateVariableSection noiseFilter;
    OnePoleSection lowShelfReference;
    BellSection bells[3];
    StateVariableSection outputLowpass;
};
