/*
 * Checks three things: the platform's private temporary folder, how a FakePlatform takes over
 * Platform's static calls, and how files are replaced. The folder test points TMPDIR at a scratch
 * folder, so the expected path "VORN-<uid>" is known in advance. It then plants a link at that
 * path, lets the folder be made, loosens its mode, and finally plants a file, checking what
 * getPrivateTempFolder returns after each step. The fake test relies on a fake being the interface
 * only while it is alive. The replacement test reuses one target path across three cases and
 * resets it before each case.
 */
#include "platform/PlatformInterface.h"
#include "support/FakePlatform.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** Points the temporary folder (TMPDIR) at a scratch folder for one test. */
struct ScopedTempDir
{
    explicit ScopedTempDir (const juce::File& folder)
    {
        // previous stays empty when TMPDIR is unset, and the destructor takes emptiness to mean
        // there was no TMPDIR before.
        if (const char* old = std::getenv ("TMPDIR"))
            previous = old;

        setenv ("TMPDIR", folder.getFullPathName().toRawUTF8(), 1);
    }

    // Puts the earlier value back so later tests see the environment they started with.
    ~ScopedTempDir()
    {
        if (previous.isEmpty())
            unsetenv ("TMPDIR");
        else
            setenv ("TMPDIR", previous.toRawUTF8(), 1);
    }

    juce::String previous;
};

// lstat reports a link's own mode rather than its target's. The 0777 mask keeps only the
// permission bits and drops the file type. If the call fails, info stays zeroed and 0 is returned.
mode_t modeOf (const juce::File& f)
{
    struct stat info {};
    lstat (f.getFullPathName().toRawUTF8(), &info);
    return info.st_mode & 0777;
}
} // namespace

TEST (PlatformInterface, PrivateTempFolderIsOursAlone)
{
    const auto scratch = TestEnvironment::makeTempFolder ("tmpdir");
    const ScopedTempDir tmp (scratch);
    // For uid 1000 this is scratch/VORN-1000.
    const auto expected = scratch.getChildFile ("VORN-" + juce::String ((juce::int64) getuid()));

    PlatformInterface framework;

    // A link planted under our name is refused, never followed.
    const auto elsewhere = TestEnvironment::makeTempFolder ("elsewhere");
    // The link is planted before the first call, so the refusal is checked before any real folder
    // exists.
    ASSERT_EQ (symlink (elsewhere.getFullPathName().toRawUTF8(), expected.getFullPathName().toRawUTF8()), 0);
    // An empty juce::File is how a refused folder is reported.
    EXPECT_EQ (framework.getPrivateTempFolder(), juce::File());
    // Removes the link so the next call can create the real folder.
    unlink (expected.getFullPathName().toRawUTF8());

    // Made with mode 0700.
    const auto folder = framework.getPrivateTempFolder();
    EXPECT_EQ (folder, expected);
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (modeOf (folder), (mode_t) 0700);

    // Opened up by someone: closed again.
    chmod (folder.getFullPathName().toRawUTF8(), 0777);
    // Same path is returned, and the loosened mode is tightened back to 0700 on this call.
    EXPECT_EQ (framework.getPrivateTempFolder(), expected);
    EXPECT_EQ (modeOf (folder), (mode_t) 0700);

    // A plain file in its place is refused too.
    folder.deleteRecursively();
    expected.replaceWithText ("x");
    EXPECT_EQ (framework.getPrivateTempFolder(), juce::File());
}

TEST (PlatformInterface, FakesReplaceTheFrameworkWhileInstalled)
{
    // Captured so the end of the test can check that destroying the fake restores this interface.
    const auto before = &Platform::getInterface();

    {
        FakePlatform fake;
        EXPECT_EQ (&Platform::getInterface(), &fake);

        fake.milliseconds = 1234;
        fake.shiftDown = true;
        // getMillisecondCounter is unsigned, hence 1234u.
        EXPECT_EQ (Platform::getMillisecondCounter(), 1234u);
        EXPECT_TRUE (Platform::isShiftKeyDown());

        fake.environment.set ("VORN_WORKTREE", "x");
        EXPECT_EQ (Platform::getEnvironmentVariable ("VORN_WORKTREE"), "x");

        bool answered = false;
        Platform::showOkCancelAlert ("T", "M", [&answered] (bool ok) { answered = ok; });
        ASSERT_EQ (fake.alerts.size(), 1u);
        // The fake only records the alert, so the test closes it by calling the stored callback
        // itself.
        fake.alerts[0].onClosed (true);
        EXPECT_TRUE (answered);

        EXPECT_TRUE (Platform::openUrl (juce::URL ("https://example.com/a")));
        EXPECT_EQ (fake.openedUrls[0], "https://example.com/a");
    }

    EXPECT_EQ (&Platform::getInterface(), before);
}

TEST (PlatformInterface, FakesMadeTogetherNeverShareAPrivateFolder)
{
    // As in two test binaries run at once: both fakes exist before either folder is made, and
    // one going away must not take the other's exports with it.
    auto first = std::make_unique<FakePlatform>();
    // first lives in a unique_ptr so it can be destroyed mid-test while second stays alive.
    FakePlatform second;

    const auto firstFolder = first->getPrivateTempFolder();
    const auto secondFolder = second.getPrivateTempFolder();
    EXPECT_NE (firstFolder, secondFolder);
    ASSERT_TRUE (secondFolder.getChildFile ("VORN Measure 1.mid").replaceWithText ("export"));

    first.reset();
    // Destroying a fake removes its own folder; the next line checks it leaves the other fake's
    // folder alone.
    EXPECT_FALSE (firstFolder.exists());
    EXPECT_EQ (secondFolder.getChildFile ("VORN Measure 1.mid").loadFileAsString(), "export");
}

TEST (PlatformInterface, ReplacingAFileIsOneRenameThatLeavesAFolderInTheWayAlone)
{
    const auto folder = TestEnvironment::makeTempFolder ("replace");
    const auto target = folder.getChildFile ("target.mid");
    const auto fresh = folder.getChildFile ("fresh.mid");
    PlatformInterface framework;

    enum class Old
    {
        nothing,
        file,
        folder
    };

    struct Case
    {
        Old old;
        bool replaced;
    };

    // An empty target and an old file are both replaced; a folder at the target makes replaceFile
    // return false.
    for (const auto c : { Case { Old::nothing, true }, Case { Old::file, true }, Case { Old::folder, false } })
    {
        // SCOPED_TRACE takes the enum as an int so failures show which case ran.
        SCOPED_TRACE ((int) c.old);
        target.deleteRecursively();

        if (c.old == Old::folder)
            ASSERT_TRUE (target.createDirectory() && target.getChildFile ("inside").replaceWithText ("keep"));
        else if (c.old == Old::file)
            ASSERT_TRUE (target.replaceWithText ("old and longer than the new one"));

        ASSERT_TRUE (fresh.replaceWithText ("new"));
        EXPECT_EQ (framework.replaceFile (fresh, target), c.replaced);

        if (c.replaced)
        {
            EXPECT_EQ (target.loadFileAsString(), "new");
            EXPECT_FALSE (fresh.exists());
        }
        else
        {
            // The folder and its contents survive, and fresh is left where it was.
            EXPECT_EQ (target.getChildFile ("inside").loadFileAsString(), "keep");
            EXPECT_EQ (fresh.loadFileAsString(), "new");
        }
    }
}
