#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class PluginProcessor;

/** Test-wide helpers. Every test binary has one JUCE GUI initialiser (made in TestMain.cpp) and
    a temporary documents folder that replaces the user's own, so no test touches real user
    folders. */
namespace TestEnvironment
{
/** The temporary folder that stands in for the documents folder for the whole run. */
juce::File getDocumentsRoot();

/** A folder below `parent` for one run's temporary root, not made yet: a different one for
    each call, even for runs that choose at the same moment. */
juce::File chooseRunRoot (const juce::File& parent);

/** A fresh, empty folder below the run's temporary root. */
juce::File makeTempFolder (const juce::String& name);

/** Creates the processor as the given wrapper type would (standalone or plug-in). */
std::unique_ptr<PluginProcessor> createProcessor (juce::AudioProcessor::WrapperType type
                                                  = juce::AudioProcessor::wrapperType_VST3);

/** Runs the message loop for the given time so timers and async callbacks get their turn. */
void pumpMessages (int milliseconds);
} // namespace TestEnvironment
