#include "EditorFixture.h"

#include "ui/LoadingBar.h"
#include "ui/StepLane.h"

using EditorConstruction = EditorFixture;

TEST_F (EditorConstruction, OpensTheEmbeddedDesignAtTheDefaultSize)
{
    ASSERT_NE (editor->renderer, nullptr);
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 918);
    EXPECT_TRUE (editor->initialised);
    EXPECT_TRUE (element ("home_page").isVisible());
    EXPECT_NE (editor->loadingBar, nullptr);

    for (int lane = 0; lane < numLanes; ++lane)
        EXPECT_NE (editor->stepLanes[(size_t) lane], nullptr) << lane;

    tick (3);
    pump (50);
}
