#include "processor/HostTimeline.h"

#include <cmath>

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
} // namespace

void HostTimeline::reset() noexcept
{
    lastReport = {};
    samplesSinceReport = 0;
    previousBlockSamples = 0;
}

juce::Optional<HostTimeline::PositionInfo> HostTimeline::next (const juce::Optional<PositionInfo>& reported, int numSamples,
                                                               double sampleRate, double fallbackBpm) noexcept
{
    if (reported.hasValue())
    {
        lastReport = reported;
        samplesSinceReport = 0;
    }
    else if (lastReport.hasValue() && (lastReport->getIsPlaying() || lastReport->getIsRecording()))
    {
        samplesSinceReport += previousBlockSamples;
    }
    previousBlockSamples = juce::jmax (0, numSamples);

    if (! lastReport.hasValue())
        return {};

    const auto& report = *lastReport;

    // Hosts that report every block with a quarter-note position are followed exactly as they
    // report.
    if (samplesSinceReport == 0 && isFinite (report.getPpqPosition()))
        return report;

    if (! (sampleRate > 0.0 && std::isfinite (sampleRate)))
        return report;

    PositionInfo position = report;
    const auto elapsed = (double) samplesSinceReport;

    if (const auto samples = report.getTimeInSamples())
        position.setTimeInSamples (*samples + samplesSinceReport);
    if (const auto seconds = report.getTimeInSeconds())
        position.setTimeInSeconds (*seconds + elapsed / sampleRate);

    const double bpm = isUsableTempo (report.getBpm()) ? *report.getBpm() : fallbackBpm;
    const double quartersPerSample = bpm > 0.0 && std::isfinite (bpm) ? bpm / (60.0 * sampleRate) : 0.0;

    // Where the host was at its report, in quarter notes.
    double reportPpq = 0.0;
    bool derived = true;
    if (isFinite (report.getPpqPosition()))
    {
        reportPpq = *report.getPpqPosition();
        derived = false;
    }
    else if (const auto samples = report.getTimeInSamples())
    {
        reportPpq = (double) *samples * quartersPerSample;
    }
    else if (isFinite (report.getTimeInSeconds()))
    {
        reportPpq = *report.getTimeInSeconds() * sampleRate * quartersPerSample;
    }
    else
    {
        return position;
    }

    const double ppq = reportPpq + elapsed * quartersPerSample;
    position.setPpqPosition (ppq);

    const auto signature = report.getTimeSignature();
    if (! (signature.hasValue() && signature->numerator > 0 && signature->denominator > 0))
        return position;

    const double barLength = signature->numerator * 4.0 / signature->denominator;
    double reportBarStart = 0.0;

    if (! derived && isFinite (report.getPpqPositionOfLastBarStart()))
    {
        reportBarStart = *report.getPpqPositionOfLastBarStart();
    }
    else if (derived && report.getBarCount().hasValue())
    {
        // The host's bar count gives its bar starts only while every bar so far had this
        // length; a bar count whose bar does not hold the position (an earlier change of time
        // signature or tempo) gives none.
        reportBarStart = (double) *report.getBarCount() * barLength;
        const double tolerance = juce::jmax (1.0e-9, quartersPerSample);
        if (reportPpq < reportBarStart - tolerance || reportPpq >= reportBarStart + barLength - tolerance)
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
    const auto bars = juce::jmax (0.0, std::floor ((ppq - reportBarStart) / barLength + 1.0e-9));
    position.setPpqPositionOfLastBarStart (reportBarStart + bars * barLength);
    if (const auto barCount = report.getBarCount())
        position.setBarCount (*barCount + (int64_t) bars);
    return position;
}
