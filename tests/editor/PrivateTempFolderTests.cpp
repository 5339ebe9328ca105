// The folder the MIDI export writes into: the operating system's part of it (the platform's
// own implementation, not the tests' fake), pointed at a scratch temporary folder.

#include "platform/Platform.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** TMPDIR pointed at a folder for the scope's lifetime (the framework reads it on every call). */
struct ScopedTempDir
{
    explicit ScopedTempDir (const juce::File& folder)
    {
        if (const char* old = std::getenv ("TMPDIR"))
            previous = old;

        hadPrevious = std::getenv ("TMPDIR") != nullptr;
        ::setenv ("TMPDIR", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedTempDir()
    {
        if (hadPrevious)
            ::setenv ("TMPDIR", previous.c_str(), 1);
        else
            ::unsetenv ("TMPDIR");
    }

    std::string previous;
    bool hadPrevious = false;
};

mode_t modeOf (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : 0;
}
} // namespace

TEST (PrivateTempFolder, IsAFolderOfOursClosedToOthersAndNeverALink)
{
    const auto scratch = TestEnvironment::makeTempFolder ("tmpdir");
    const ScopedTempDir tempDir (scratch);
    PlatformInterface system;

    const auto expected = scratch.getChildFile ("VORN-" + juce::String ((juce::int64) ::getuid()));

    // Made on first use, closed to group and others.
    auto folder = system.getPrivateTempFolder();
    ASSERT_EQ (folder, expected);
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (modeOf (folder), (mode_t) 0700);

    // Opened up by someone: closed again before use.
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0777), 0);
    EXPECT_EQ (system.getPrivateTempFolder(), expected);
    EXPECT_EQ (modeOf (folder), (mode_t) 0700);

    // A link planted in its place (to a folder anyone could read) is refused, as is a file.
    ASSERT_TRUE (folder.deleteRecursively());
    const auto elsewhere = scratch.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), expected.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (system.getPrivateTempFolder(), juce::File());

    ASSERT_EQ (::unlink (expected.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (expected.replaceWithText ("not a folder"));
    EXPECT_EQ (system.getPrivateTempFolder(), juce::File());

    scratch.deleteRecursively();
}
