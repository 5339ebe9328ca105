/*
 * Runs three EqSection bells in series per channel, low then mid then high, with separate sections
 * and states for left and right. Frequencies are set once per change, while processBlock takes
 * gains from the lane's smoothers.
 */
#include "effects/LaneEQ.h"

#include <cmath>

void LaneEQ::prepare (double sampleRate) noexcept
{
    for (auto& s : sections)
        s.prepare (sampleRate);
}

void LaneEQ::setFrequencies (double low, double mid, double high) noexcept
{
    sections[lowLeft].setFrequency (low);
    sections[lowRight].setFrequency (low);
    sections[midLeft].setFrequency (mid);
    sections[midRight].setFrequency (mid);
    sections[highLeft].setFrequency (high);
    sections[highRight].setFrequency (high);
}

void LaneEQ::setGains (double low, double mid, double high) noexcept
{
    sections[lowLeft].gain = low;
    sections[lowRight].gain = low;
    sections[midLeft].gain = mid;
    sections[midRight].gain = mid;
    sections[highLeft].gain = high;
    sections[highRight].gain = high;
}

void LaneEQ::processSample (float& left, float& right) noexcept
{
    double l = left;
    l = sections[lowLeft].process (l);
    l = sections[midLeft].process (l);
    l = sections[highLeft].process (l);

    double r = right;
    r = sections[lowRight].process (r);
    r = sections[midRight].process (r);
    r = sections[highRight].process (r);

    left = (float) l;
    right = (float) r;
}

void LaneEQ::reset() noexcept
{
    for (auto& s : sections)
        s.reset();
}

void LaneEQ::processBlock (float* left, float* right, int numSamples,
                           GainSmoother& low, GainSmoother& mid, GainSmoother& high) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const double lowGain = low.getNextValue();
        const double midGain = mid.getNextValue();
        const double highGain = high.getNextValue();
        // All six sections get new gains on every sample, so a gliding smoother reshapes the bells
        // sample by sample.
        setGains (lowGain, midGain, highGain);
        processSample (left[i], right[i]);
    }
}

bool LaneEQ::isFlat (const GainSmoother& low, const GainSmoother& mid, const GainSmoother& high) noexcept
{
    // Only current values are read, so checking flatness never advances a smoother.
    for (auto* s : { &low, &mid, &high })
        if (s->isSmoothing() || std::abs (s->getCurrentValue()) > 0.001f)
            return false;

    return true;
}

double LaneEQ::frequencyForKnob (double value) noexcept
{
    // Equals 20 times 1000 to the power value, an even spread in octaves across three decades.
    return 20.0 * std::pow (2.0, value * std::log2 (1000.0));
}

double LaneEQ::gainForKnob (double value) noexcept
{
    // Knob 1 gives 10^0.6, about 3.98 (+12 dB), stored as 2.98; knob 0 gives 0, flat; knob -1
    // gives about -0.75.
    return std::pow (10.0, 0.6 * value) - 1.0;
}
