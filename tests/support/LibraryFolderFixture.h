#pragma once

#include "processor/PluginProcessor.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

/** A fresh processor over a library folder that is empty before and after each test. */
class LibraryFolderFixture : public testing::Test
{
protected:
    explicit LibraryFolderFixture (juce::File folderToClear) : folder (std::move (folderToClear)) {}

    void SetUp() override
    {
        folder.deleteRecursively();
        processor = TestEnvironment::createProcessor();
    }

    void TearDown() override
    {
        processor.reset();
        folder.deleteRecursively();
    }

    juce::File folder;
    std::unique_ptr<PluginProcessor> processor;
};

/** Sets a parameter to a plain value the way a host would. */
inline void setPlainParameter (PluginProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
