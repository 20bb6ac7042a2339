/*
 * Switches to temporary user folders before the application object exists, then runs the
 * GoogleTest cases while both live.
 */
#include <gtest/gtest.h>

#include "app/BaseGraphicsApplication.h"
#include "tests/support/TemporaryUserFolders.h"

int main(int argc, char** argv) {
    const auto home = pigmora::test::UseTemporaryUserFolders(PIGMORA_FACTORY_DATA_DIR);
    pigmora::BaseGraphicsApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
