#include "TestEnvironment.h"

#include "platform/Platform.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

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

        runRoot() = TestEnvironment::chooseRunRoot (juce::File::getSpecialLocation (juce::File::tempDirectory));
        runRoot().createDirectory();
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

juce::File chooseRunRoot (const juce::File& parent)
{
    // Test binaries run side by side, and other runs on the machine beside them. A name taken
    // from what is on disk ("the first free vorn-tests<n>") comes out the same for binaries that
    // look at the same moment: they would share a root, and the first to finish would delete it
    // under the others. A random name is never picked twice.
    for (;;)
    {
        const auto folder = parent.getChildFile ("vorn-tests-" + juce::Uuid().toString());
        if (! folder.exists())
            return folder;
    }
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
