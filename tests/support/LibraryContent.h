#pragma once

#include "processor/PluginProcessor.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>

/** Kit and beat files written into the test run's library folders, and waiting for the jobs
    that apply them. */
namespace LibraryContent
{
/** A kit file naming the given lanes' variations (lane, variation). */
inline juce::File writeKit (const juce::String& name, std::initializer_list<std::pair<int, juce::String>> lanes)
{
    juce::String text ("<Kit name=\"" + name.fromLastOccurrenceOf ("/", false, false) + "\">\n");
    for (const auto& [lane, variation] : lanes)
        text << "  <Lane index=\"" << lane << "\" punch=\"0.5\" variation=\"" << variation << "\"/>\n";
    text << "</Kit>\n";

    auto file = PluginProcessor::getKitsFolder().getChildFile (name + ".kit");
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
    return file;
}

inline juce::File writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
    return file;
}

inline juce::File writeBeat (const juce::String& name, const juce::String& text)
{
    return writeText (PluginProcessor::getBeatsFolder().getChildFile (name + ".beat"), text);
}

/** Counts the host's "state outside the parameters changed" calls (message thread). */
struct HostStateListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++count;
    }

    std::atomic<int> count { 0 };
};

/** Counts state notifications per code (message thread). */
struct NotificationCounter : PluginProcessor::StateListener
{
    void stateChanged (int code) override
    {
        if (juce::isPositiveAndBelow (code, 4))
            ++counts[(size_t) code];
    }

    std::array<int, 4> counts {};
};

/** Pumps the message loop until the condition holds, at most 30 s; false when it never did. */
template <typename Condition>
bool pumpUntil (Condition&& condition)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        TestEnvironment::pumpMessages (5);
    }
    return true;
}
} // namespace LibraryContent
