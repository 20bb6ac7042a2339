/*
 * Checks how the progress dialog turns fractions from 0 to 1 into whole percents on its bars, and
 * that a click on cancel can be asked for afterwards.
 */
#include <gtest/gtest.h>

#include "app/StandAloneProgressAbort.h"

namespace pigmora {
namespace {

TEST(StandAloneProgressAbort, OneBarForOneImageTwoForSeveral) {
    StandAloneProgressAbort one(false);
    EXPECT_EQ(one.BatchProgressBar(), nullptr);
    one.SetBatchProgress(0.5);  // nothing to show it on
    StandAloneProgressAbort several(true);
    ASSERT_NE(several.BatchProgressBar(), nullptr);
    several.SetBatchProgress(2.0 / 3);
    // 2 / 3 is 66.67 percent and is cut to 66, not rounded to 67.
    EXPECT_EQ(several.BatchProgressBar()->value(), 66);
    EXPECT_FALSE(several.windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

TEST(StandAloneProgressAbort, ProgressIsTruncatedAndCancelIsHeard) {
    StandAloneProgressAbort dialog(true);
    dialog.SetProgress(0.999);
    // Cut, not rounded, so 100 does not show before the work is done.
    EXPECT_EQ(dialog.FileProgressBar()->value(), 99);
    dialog.SetProgress(1.0);
    EXPECT_EQ(dialog.FileProgressBar()->value(), 100);
    EXPECT_FALSE(dialog.IsAborted());
    dialog.CancelButton()->click();
    EXPECT_TRUE(dialog.IsAborted());
}

}  // namespace
}  // namespace pigmora
