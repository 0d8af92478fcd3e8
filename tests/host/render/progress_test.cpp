// The progress line: the share done of images and of the rows of big images being streamed,
// and the time left from the time so far.
#include <gtest/gtest.h>

#include "host/render/progress.h"

namespace {

TEST(ProgressLineTest, ImagesDoneOfAll)
{
    ProgressState state;
    state.imagesDone = 10;
    state.images = 40;
    // A quarter in 30 s: 90 s left.
    EXPECT_EQ(progressLine(state, 30),
              "[######..................] 25% 10 of 40 images, 1 min 30 s left");
}

TEST(ProgressLineTest, RowsOfABigImageCountTheirShare)
{
    ProgressState state;
    state.rows[3] = {500, 1000};
    EXPECT_EQ(progressLine(state, 4),
              "[############............] 50% image 3: row 500 of 1000, 4 s left");
    state.images = 4;
    state.imagesDone = 1;
    // One image and half of another of four.
    EXPECT_EQ(progressLine(state, 6),
              "[#########...............] 37% 1 of 4 images, image 3: row 500 of 1000, 10 s left");
}

TEST(ProgressLineTest, NoTimeLeftBeforeAnythingIsDone)
{
    ProgressState state;
    state.images = 100;
    EXPECT_EQ(progressLine(state, 5), "[........................] 0% 0 of 100 images");
}

}  // namespace
