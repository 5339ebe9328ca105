#include "TestEnvironment.h"

#include "platform/Platform.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
juce::File& runRoot()
{
    static juce::File root;
    return root;
}

/** One JUCE GUI initialiser for the whole binary, and a temporary documents folder. */
class JuceEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();

        // mkdtemp creates the folder and picks its name in one step: binaries that start
        // together never share a run folder (a free name looked up first could be taken twice).
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("vorn-tests-XXXXXX").getFullPathName().toStdString();
        if (::mkdtemp (pattern.data()) == nullptr)
        {
            std::perror ("mkdtemp");
            std::abort();
        }
        runRoot() = juce::File (juce::String (pattern));
        Platform::setDocumentsFolderOverride (runRoot().getChildFile ("Documents"));
        runRoot().getChildFile ("Documents").createDirectory();
    }

    void TearDown() override
    {
        Platform::setDocumentsFolderOverride ({});
        runRoot().deleteRecursively();
        initialiser.reset();
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};
} // namespace

namespace TestEnvironment
{
juce::File getDocumentsRoot()
{
    return runRoot().getChildFile ("Documents");
}

juce::File makeTempFolder (const juce::String& name)
{
    auto folder = runRoot().getChildFile ("scratch").getNonexistentChildFile (name, {}, false);
    folder.createDirectory();
    return folder;
}

std::unique_ptr<PluginProcessor> createProcessor (juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto processor = std::make_unique<PluginProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace TestEnvironment

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
