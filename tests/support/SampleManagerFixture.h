#pragma once

#include "LanePackBuilder.h"
#include "TestEnvironment.h"

#include "samples/SampleManager.h"
#include "samples/SamplePackReader.h"
#include "samples/StreamingManager.h"

#include <gtest/gtest.h>

/** A sample manager over its own streaming manager, fed with small packs written from entry
    names. The manager goes before the streaming manager, as in the processor. */
class SampleManagerFixture : public testing::Test
{
protected:
    void TearDown() override
    {
        manager.reset();
        streaming.stop();
    }

    /** Writes a pack of the given entries into a fresh folder and opens it. */
    static std::shared_ptr<SamplePackReader> openPack (const juce::StringArray& names, int numFrames = 64)
    {
        auto file = TestEnvironment::makeTempFolder ("pack").getChildFile ("samples.qpak");
        EXPECT_TRUE (LanePackBuilder::write (file, names, numFrames));
        auto reader = std::make_shared<SamplePackReader>();
        EXPECT_TRUE (reader->open (file));
        return reader;
    }

    /** loadFromPacks with one pack of the given entries. */
    std::shared_ptr<SamplePackReader> loadPack (const juce::StringArray& names, int numFrames = 64)
    {
        auto reader = openPack (names, numFrames);
        manager->loadFromPacks ({ reader });
        return reader;
    }

    /** The entry name behind a hit, empty for a silent one. */
    static juce::String entryOf (const SampleRef& ref)
    {
        return ref.sound != nullptr ? ref.sound->getEntryName() : juce::String();
    }

    StreamingManager streaming;
    std::unique_ptr<SampleManager> manager = std::make_unique<SampleManager> (&streaming);
};
