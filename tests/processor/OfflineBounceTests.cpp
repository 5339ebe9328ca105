#include "support/PlayingProcessor.h"

#include <gtest/gtest.h>

using namespace PlayingProcessor;

TEST (OfflineBounce, ABounceStartedRightAfterCreationWaitsForThePackLoad)
{
    // A kick with many articulations, so the pack load takes a while after construction.
    std::vector<PackFixtures::EntrySpec> entries;
    entries.push_back (entry ("1 Kick/A", "", 20000, 1));
    for (int i = 0; i < 150; ++i)
        entries.push_back (entry ("1 Kick/A", "Z" + juce::String (i).paddedLeft ('0', 3), 20000, 2 + i));

    auto folder = TestEnvironment::makeTempFolder ("offline-pack");
    PackFixtures::writePack (folder.getChildFile ("samples.qpak"), entries);
    auto settings = PluginProcessor::getSettingsFolder();
    settings.createDirectory();
    auto pathFile = settings.getChildFile ("samples_path.txt");
    pathFile.replaceWithText (folder.getFullPathName());

    auto p = TestEnvironment::createProcessor (juce::AudioProcessor::wrapperType_VST3);
    pathFile.deleteFile();
    p->devSettings.sampleStartOffsetMs = 0;
    p->devSettings.bypassTighten = true;
    p->devSettings.bypassTransientShaper = true;
    p->setNonRealtime (true);
    p->prepareToPlay (44100.0, 512);

    // The first block of the bounce holds the hit: it must sound, whether or not the load has
    // finished by the time the block is asked for.
    const bool loadingAtStart = p->loadingInProgress.load();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (10, drumNote (*p, 0, 0), (juce::uint8) 127), 0);
    const auto out = process (*p, 512, midi);

    EXPECT_FALSE (p->loadingInProgress.load());
    EXPECT_GT (out.getMagnitude (0, 0, 512), 0.0f) << (loadingAtStart ? "load was under way" : "load had ended");
    EXPECT_GT (p->getActiveVoiceCount(), 0);
}
