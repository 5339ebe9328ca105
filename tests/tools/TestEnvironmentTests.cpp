#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

TEST (TestEnvironment, RunsThatStartTogetherGetRootsOfTheirOwn)
{
    // Test binaries start side by side: two of them may look at the temporary folder before
    // either has made its root. Each must still get a root of its own, or the first to finish
    // deletes the other's files under it.
    const auto parent = TestEnvironment::makeTempFolder ("run-roots");
    const auto first = TestEnvironment::chooseRunRoot (parent);
    const auto second = TestEnvironment::chooseRunRoot (parent);

    EXPECT_NE (first.getFullPathName(), second.getFullPathName());
    EXPECT_TRUE (first.isAChildOf (parent));
    EXPECT_TRUE (second.isAChildOf (parent));
    EXPECT_FALSE (first.exists());
    EXPECT_FALSE (second.exists());
}
