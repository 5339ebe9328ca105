/*
 * Checks the processor's user folder lookups and its background load thread. The content folder
 * lies below the documents root, with Settings and Samples inside it, and looking them up creates
 * none of them. A samples_path.txt in Settings redirects the samples folder, but only to an
 * existing absolute folder, after blanks and line ends are trimmed. containsSamplePacks looks for
 * .qpak files, in any letter case, directly inside a folder. A BackgroundLoadThread runs its job
 * once, and starting a new job through the processor first stops the running one.
 */
#include "support/TestEnvironment.h"

#include "processor/BackgroundLoadThread.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
/** Each test starts without a content folder and leaves none behind. */
class UserFolders : public testing::Test
{
protected:
    void SetUp() override { contentFolder().deleteRecursively(); }
    void TearDown() override { contentFolder().deleteRecursively(); }

    static juce::File contentFolder()
    {
        // The expected path, built here apart from the processor's own lookups.
        return TestEnvironment::getDocumentsRoot().getChildFile ("Quorvane Audio").getChildFile ("VORN");
    }

    static void writeSamplesPath (const juce::String& text)
    {
        auto file = PluginProcessor::getSettingsFolder().getChildFile ("samples_path.txt");
        // The settings folder may not exist yet, since SetUp deleted the content folder.
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (text));
    }
};
} // namespace

TEST_F (UserFolders, LieBelowTheDocumentsFolderAndAreNotCreated)
{
    EXPECT_EQ (PluginProcessor::getContentFolder(), contentFolder());
    EXPECT_EQ (PluginProcessor::getSettingsFolder(), contentFolder().getChildFile ("Settings"));
    EXPECT_EQ (PluginProcessor::getSamplesFolder(), contentFolder().getChildFile ("Samples"));
    // The three lookups above leave the folder absent.
    EXPECT_FALSE (contentFolder().exists());
}

TEST_F (UserFolders, SamplesPathFileSelectsAnExistingFolderOnly)
{
    const auto chosen = TestEnvironment::makeTempFolder ("chosen samples");
    const auto aFile = chosen.getChildFile ("not a folder.txt");
    ASSERT_TRUE (aFile.replaceWithText ("x"));
    const auto defaultFolder = contentFolder().getChildFile ("Samples");

    struct Case { const char* what; juce::String text; juce::File expected; };
    // Anything other than an existing folder's absolute path, after trimming, falls back to
    // Samples in the content folder; a relative name is not resolved against any folder.
    const Case cases[] = {
        { "plain path", chosen.getFullPathName(), chosen },
        { "blanks, tabs and line ends around it", " \t" + chosen.getFullPathName() + "\r\n  \n", chosen },
        { "path to a file", aFile.getFullPathName(), defaultFolder },
        { "missing folder", chosen.getChildFile ("gone").getFullPathName(), defaultFolder },
        { "empty", "", defaultFolder },
        { "only blanks and line ends", "  \r\n\t\n", defaultFolder },
        { "relative path", "Samples", defaultFolder },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeSamplesPath (c.text);
        EXPECT_EQ (PluginProcessor::getSamplesFolder(), c.expected);
    }
}

TEST_F (UserFolders, FolderNamedLikeTheSamplesPathFileIsIgnored)
{
    // A directory with the settings file's name cannot be read as text, so the default folder is
    // used.
    ASSERT_TRUE (PluginProcessor::getSettingsFolder().getChildFile ("samples_path.txt").createDirectory());
    EXPECT_EQ (PluginProcessor::getSamplesFolder(), contentFolder().getChildFile ("Samples"));
}

TEST_F (UserFolders, ContainsSamplePacksLooksOnlyAtFilesDirectlyInTheFolder)
{
    auto makeFolder = [] (const juce::String& name, std::initializer_list<const char*> files,
                          std::initializer_list<const char*> folders)
    {
        auto folder = TestEnvironment::makeTempFolder (name);
        for (auto* file : files)
        {
            auto f = folder.getChildFile (file);
            f.getParentDirectory().createDirectory();
            f.replaceWithText ("x");
        }
        for (auto* sub : folders)
            folder.getChildFile (sub).createDirectory();
        return folder;
    };

    // The pack file itself, used below as a path that is a file and not a folder.
    const auto plainFile = makeFolder ("file holder", { "samples.qpak" }, {}).getChildFile ("samples.qpak");

    struct Case { const char* what; juce::File folder; bool expected; };
    // Only a file's own extension counts, in any case: a file named qpak with no extension does
    // not count, nor does a pack one folder down or a folder named like a pack.
    const Case cases[] = {
        { "one pack", makeFolder ("one", { "samples.qpak" }, {}), true },
        { "numbered part", makeFolder ("part", { "samples_0.qpak" }, {}), true },
        { "upper-case extension", makeFolder ("upper", { "KIT.QPAK" }, {}), true },
        { "other files only", makeFolder ("other", { "samples.wav", "qpak" }, {}), false },
        { "packs only in a subfolder", makeFolder ("nested", { "sub/samples.qpak" }, {}), false },
        { "a folder named like a pack", makeFolder ("named", {}, { "samples.qpak" }), false },
        { "empty folder", makeFolder ("empty", {}, {}), false },
        { "a file, not a folder", plainFile, false },
        { "missing folder", TestEnvironment::makeTempFolder ("x").getChildFile ("missing"), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (PluginProcessor::containsSamplePacks (c.folder), c.expected);
    }
}

TEST (BackgroundLoadThread, RunsItsJobOnceOnAThreadNamedVornLoad)
{
    std::atomic<int> runs { 0 };
    juce::String threadName;
    // Constructing the thread does not start it; the job records the name of the thread it runs
    // on.
    PluginProcessor::BackgroundLoadThread thread ([&]
    {
        threadName = juce::Thread::getCurrentThread()->getThreadName();
        ++runs;
    });

    EXPECT_FALSE (thread.isThreadRunning());
    ASSERT_TRUE (thread.startThread());
    ASSERT_TRUE (thread.waitForThreadToExit (5000));
    EXPECT_EQ (runs.load(), 1);
    EXPECT_EQ (threadName, "VORN Load");
}

TEST (BackgroundLoadThread, StartingAJobStopsTheRunningOne)
{
    auto processor = TestEnvironment::createProcessor();

    // A first job that only ends when asked, standing in for a load that is still finishing.
    juce::WaitableEvent firstStarted;
    // The job loops until it is asked to exit, so it ends only if the next start stops it.
    processor->startBackgroundJob ([&]
    {
        firstStarted.signal();
        while (! juce::Thread::currentThreadShouldExit())
            juce::Thread::sleep (1);
    });
    ASSERT_TRUE (firstStarted.wait (5000));
    // startBackgroundJob marks the load as in progress while the job runs.
    EXPECT_TRUE (processor->loadingInProgress.load());

    std::atomic<bool> secondRan { false };
    processor->startBackgroundJob ([&]
    {
        secondRan = true;
        // The job clears the in-progress flag itself, so the check after the wait shows it ran to
        // its end.
        processor->loadingInProgress = false;
    });

    // This wait returns only if the first job was told to exit and the second then ran.
    ASSERT_TRUE (processor->backgroundLoadThread->waitForThreadToExit (5000));
    EXPECT_TRUE (secondRan.load());
    EXPECT_FALSE (processor->loadingInProgress.load());
}
