/*
 * Splits each channel into five bands with a cascade of four crossovers, runs each band through
 * its own cell, then sums the bands with gliding gains and applies optional subsonic, low-pass and
 * high-pass filters. setParameters sets the crossover and allpass frequencies, the gain targets
 * and the cells' threshold factor. prepare re-applies the stored frequencies at a new rate.
 * processFrame handles both channels with shared glides.
 */
#include "effects/ToneShaper.h"

#include <cmath>

namespace
{
// Frequencies at or beyond these switch the strip's own filters out of the path.
constexpr double LOW_PASS_OFF_HZ = 20000.0;
constexpr double HIGH_PASS_OFF_HZ = 20.01;
constexpr double SUBSONIC_HZ = 20.0;
} // namespace

// Starts from the default parameters with the glides snapped, so the first block begins at the
// default band gains rather than gliding to them.
ToneShaper::ToneShaper()
{
    const ChannelStripParams defaults;
    setParameters (defaults);
    snapGlides();
}

// The frequencies stored by setParameters are kept; only the rate, and with it the coefficients,
// changes.
void ToneShaper::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;

    for (auto& x : crossovers)
        x.setup (sampleRate, x.first.frequency);

    for (auto& a : allpasses)
        a.setup (sampleRate, a.filter.frequency);

    for (auto& cell : cells)
        cell.setup (sampleRate);

    subsonicHighpass.setup (sampleRate, SUBSONIC_HZ, StateVariableSection::BUTTERWORTH_K);
    lowPassFilter.setup (sampleRate, lowPassFilter.frequency, StateVariableSection::BUTTERWORTH_K);
    highPassFilter.setup (sampleRate, highPassFilter.frequency, StateVariableSection::BUTTERWORTH_K);
}

void ToneShaper::setParameters (const ChannelStripParams& p) noexcept
{
    const double lowX = p.lowCrossover;
    const double highX = p.highCrossover;

    // With lowX = 200 and highX = 5000 the split points are 200, 500, 2000 and 5000 Hz.
    crossovers[0].setFrequency (lowX);
    crossovers[1].setFrequency (2.5 * lowX);
    crossovers[2].setFrequency (0.4 * highX);
    crossovers[3].setFrequency (highX);

    // Band 0 makes up for crossovers 2-4, band 1 for 3-4, band 2 for 4.
    allpasses[0].setFrequency (2.5 * lowX);
    allpasses[1].setFrequency (0.4 * highX);
    allpasses[2].setFrequency (highX);
    allpasses[3].setFrequency (0.4 * highX);
    allpasses[4].setFrequency (highX);
    allpasses[5].setFrequency (highX);

    // Low and high each act on a pair of bands in opposite directions: low = 100 gives band 0 a
    // gain of 10^-0.425 ≈ 0.38 and band 1 a gain of 10^0.425 ≈ 2.66.
    bandGains[0].target = std::pow (10.0, -0.00425 * p.low);
    bandGains[1].target = std::pow (10.0, 0.00425 * p.low);
    bandGains[2].target = std::pow (10.0, 0.00425 * p.mid);
    bandGains[3].target = std::pow (10.0, -0.00425 * p.high);
    bandGains[4].target = std::pow (10.0, 0.00425 * p.high);

    // threshold = -10 gives a factor of 10^-0.3 ≈ 0.5, shared by every cell.
    const auto thresholdFactor = std::pow (10.0, 0.03 * p.threshold);

    for (auto& cell : cells)
        cell.thresholdFactor = thresholdFactor;

    lowPassFilter.setFrequency (p.lowPassFilter);
    highPassFilter.setFrequency (p.highPassFilter);
}

void ToneShaper::snapGlides() noexcept
{
    for (auto& gain : bandGains)
        gain.snapToTarget();
}

void ToneShaper::reset() noexcept
{
    for (auto& x : crossovers)
        x.reset();

    for (auto& a : allpasses)
        a.reset();

    for (auto& cell : cells)
        cell.reset();

    subsonicHighpass.reset();
    lowPassFilter.reset();
    highPassFilter.reset();
}

// Each crossover splits off the lowest remaining band and passes its high output on; the allpasses
// on the lower bands follow the crossovers those bands skipped, so the bands stay aligned when
// summed.
void ToneShaper::processBands (int c, double x, double (&bands)[NUM_BANDS]) noexcept
{
    const auto a = crossovers[0].split (c, x);
    bands[0] = allpasses[2].process (c, allpasses[1].process (c, allpasses[0].process (c, a.low)));

    const auto b = crossovers[1].split (c, a.high);
    bands[1] = allpasses[4].process (c, allpasses[3].process (c, b.low));

    const auto d = crossovers[2].split (c, b.high);
    bands[2] = allpasses[5].process (c, d.low);

    const auto e = crossovers[3].split (c, d.high);
    bands[3] = e.low;
    bands[4] = e.high;

    for (int band = 0; band < NUM_BANDS; ++band)
        bands[band] = cells[band].process (c, bands[band]);

}

void ToneShaper::processFrame (double& left, double& right) noexcept
{
    double bandsL[NUM_BANDS], bandsR[NUM_BANDS];
    processBands (0, left, bandsL);
    processBands (1, right, bandsR);

    // The inputs now live in the band arrays, so the frame is cleared and rebuilt as the
    // gain-weighted sum of the bands.
    left = right = 0.0;

    for (int band = 0; band < NUM_BANDS; ++band)
    {
        // One glide step per band per frame, applied to both channels.
        const auto gain = bandGains[band].next();
        left += bandsL[band] * gain;
        right += bandsR[band] * gain;
    }

    double* const frame[2] = { &left, &right };

    for (int c = 0; c < 2; ++c)
    {
        auto& x = *frame[c];

        // Band 0's gain drops below 1 only while low is positive, so the 20 Hz subsonic highpass
        // joins the path whenever that glide sits below unity.
        if (bandGains[0].current < 1.0)
            x = subsonicHighpass.process (c, x).hp;

        if (lowPassFilter.frequency < LOW_PASS_OFF_HZ)
            x = lowPassFilter.process (c, x).lp;

        if (highPassFilter.frequency > HIGH_PASS_OFF_HZ)
            x = highPassFilter.process (c, x).hp;
    }
}
