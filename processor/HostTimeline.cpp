#include "processor/HostTimeline.h"

#include <cmath>
#include <limits>

namespace
{
bool isFinite (const juce::Optional<double>& value) noexcept
{
    return value.hasValue() && std::isfinite (*value);
}

bool isUsableTempo (const juce::Optional<double>& bpm) noexcept
{
    return isFinite (bpm) && *bpm > 0.0;
}

bool isRolling (const juce::AudioPlayHead::PositionInfo& report) noexcept
{
    return report.getIsPlaying() || report.getIsRecording();
}

double tempoOf (const juce::AudioPlayHead::PositionInfo& report, double fallbackBpm) noexcept
{
    return isUsableTempo (report.getBpm()) ? *report.getBpm() : fallbackBpm;
}

/** Quarter notes per sample at `bpm`; 0 when either is not a finite positive number. */
double quartersPerSample (double bpm, double sampleRate) noexcept
{
    if (! (bpm > 0.0 && std::isfinite (bpm) && sampleRate > 0.0 && std::isfinite (sampleRate)))
        return 0.0;
    return bpm / (60.0 * sampleRate);
}
} // namespace

void HostTimeline::reset() noexcept
{
    lastReport = {};
    samplesSinceReport = 0;
    previousBlockSamples = 0;
    previousBlockBpm = 0.0;
    placed = false;
    placedFromFrames = false;
    quarters = 0.0;
    reportQuarters = 0.0;
    tempoMap.clear();
}

void HostTimeline::place (const PositionInfo& report, int numSamples, double sampleRate, double bpm) noexcept
{
    if (isFinite (report.getPpqPosition()))
    {
        quarters = reportQuarters = *report.getPpqPosition();
        placed = true;
        placedFromFrames = false;
        return;
    }

    placedFromFrames = true;
    const double perSample = quartersPerSample (bpm, sampleRate);
    if (perSample <= 0.0)
    {
        placed = false;
        return;
    }

    if (const auto frame = report.getTimeInSamples())
    {
        // Where the timeline is now, in the host's frames.
        // (In doubles: a host's frames may lie anywhere in their range.)
        const auto lastFrame = lastReport.hasValue() ? lastReport->getTimeInSamples() : juce::Optional<int64_t>();
        const double reached = lastFrame ? (double) *lastFrame + (double) samplesSinceReport : 0.0;
        const double ahead = (double) *frame - reached;
        const bool continues = placed && lastFrame.hasValue() && std::abs (ahead) <= (double) juce::jmax (1, numSamples);

        if (continues)
            quarters += ahead * quartersPerSample (previousBlockBpm, sampleRate);
        else
            quarters = tempoMap.quartersAt (*frame, bpm, sampleRate).orFallback ((double) *frame * perSample);

        tempoMap.learn (*frame, quarters, bpm, sampleRate);
    }
    else if (isFinite (report.getTimeInSeconds()))
    {
        quarters = *report.getTimeInSeconds() * sampleRate * perSample;
    }
    else
    {
        placed = false;
        return;
    }

    placed = true;
    reportQuarters = quarters;
}

juce::Optional<HostTimeline::PositionInfo> HostTimeline::next (const juce::Optional<PositionInfo>& reported, int numSamples,
                                                               double sampleRate, double fallbackBpm) noexcept
{
    // The block before moves the timeline on at the tempo it played with.
    if (lastReport.hasValue() && isRolling (*lastReport))
    {
        samplesSinceReport += previousBlockSamples;
        if (placed)
            quarters += (double) previousBlockSamples * quartersPerSample (previousBlockBpm, sampleRate);
    }

    if (reported.hasValue())
    {
        place (*reported, numSamples, sampleRate, tempoOf (*reported, fallbackBpm));
        lastReport = reported;
        samplesSinceReport = 0;
    }
    previousBlockSamples = juce::jmax (0, numSamples);

    if (! lastReport.hasValue())
        return {};

    const auto& report = *lastReport;
    const double bpm = tempoOf (report, fallbackBpm);
    previousBlockBpm = bpm;

    // Hosts that report every block with a quarter-note position are followed exactly as they
    // report.
    if (samplesSinceReport == 0 && isFinite (report.getPpqPosition()))
        return report;

    if (! (sampleRate > 0.0 && std::isfinite (sampleRate)))
        return report;

    PositionInfo position = report;
    const auto elapsed = (double) samplesSinceReport;

    if (const auto samples = report.getTimeInSamples())
        position.setTimeInSamples (*samples <= std::numeric_limits<int64_t>::max() - samplesSinceReport
                                       ? *samples + samplesSinceReport
                                       : std::numeric_limits<int64_t>::max());
    if (const auto seconds = report.getTimeInSeconds())
        position.setTimeInSeconds (*seconds + elapsed / sampleRate);

    if (! placed)
        return position;

    position.setPpqPosition (quarters);

    const auto signature = report.getTimeSignature();
    if (! (signature.hasValue() && signature->numerator > 0 && signature->denominator > 0))
        return position;

    const double barLength = signature->numerator * 4.0 / signature->denominator;
    double reportBarStart = 0.0;

    if (! placedFromFrames && isFinite (report.getPpqPositionOfLastBarStart()))
    {
        reportBarStart = *report.getPpqPositionOfLastBarStart();
    }
    else if (placedFromFrames && report.getBarCount().hasValue())
    {
        // The host's bar count gives its bar starts only while every bar so far had this
        // length; a bar count whose bar does not hold the position (an earlier change of time
        // signature, or a position the reports could not place) gives none.
        reportBarStart = (double) *report.getBarCount() * barLength;
        const double tolerance = juce::jmax (1.0e-9, quartersPerSample (bpm, sampleRate));
        if (reportQuarters < reportBarStart - tolerance || reportQuarters >= reportBarStart + barLength - tolerance)
        {
            position.setPpqPositionOfLastBarStart ({});
            return position;
        }
    }
    else
    {
        return position;
    }

    // The position only moves on from the report, which lies in the reported bar; one a
    // rounding error short of a later bar line belongs to the bar that starts there.
    const auto bars = juce::jmax (0.0, std::floor ((quarters - reportBarStart) / barLength + 1.0e-9));
    position.setPpqPositionOfLastBarStart (reportBarStart + bars * barLength);
    if (const auto barCount = report.getBarCount())
        position.setBarCount (*barCount + (int64_t) bars);
    return position;
}
