#pragma once

#include "effects/AllpassSection.h"
#include "effects/BandGainCell.h"
#include "effects/ChannelStripParams.h"
#include "effects/CrossoverSection.h"
#include "effects/Glide.h"
#include "effects/StateVariableSection.h"

/** The channel strip's five-band tone shaper: four Linkwitz-Riley crossovers split the signal
    into five bands, allpasses keep the bands in phase so they sum flat, each band passes a
    level-dependent gain cell and a gliding band gain, and a 20 Hz highpass (while the lowest band
    is cut) and the strip's low-pass and high-pass filters follow.

    Owned by ChannelStripEngine: prepare and setParameters come from its prepare and
    setParameters, processFrame from its process on the audio thread. No allocation.
*/
class ToneShaper
{
public:
    static constexpr int NUM_BANDS = 5;

    ToneShaper();

    /** Sets every section to the host rate (keeping the frequencies last set). */
    void prepare (double sampleRate) noexcept;

    /** Crossover and filter frequencies, band gain targets and the band cells' threshold. */
    void setParameters (const ChannelStripParams& params) noexcept;

    /** Moves the band gains to their targets at once. */
    void snapGlides() noexcept;

    /** Clears all filter states and the band cells' held gains. */
    void reset() noexcept;

    void processFrame (double& left, double& right) noexcept;

private:
    void processBands (int channel, double x, double (&bands)[NUM_BANDS]) noexcept;

    double sampleRate = 44100.0;
    CrossoverSection crossovers[4];
    AllpassSection allpasses[6];
    BandGainCell cells[NUM_BANDS];
    Glide bandGains[NUM_BANDS] { Glide (1.0), Glide (1.0), Glide (1.0), Glide (1.0), Glide (1.0) };
    StateVariableSection subsonicHighpass;
    StateVariableSection lowPassFilter;
    StateVariableSection highPassFilter;
};
