/*
 * Runs the app tests under one application object and passes each failed assertion on to the
 * shared reporter as plain C strings.
 */
#include <gtest/gtest.h>

#include "image/AssertionReporter.h"
#include "tests/app/TestApplication.h"
#include "tests/support/TemporaryUserFolders.h"

namespace pigmora::test {

void TestApplication::KVAssertFailed(QString file, unsigned int line, QString function,
                                     void* result) {
    AssertionReporter::Instance().Report(file.toLocal8Bit().constData(), int(line),
                                         function.toLocal8Bit().constData(),
                                         static_cast<int*>(result));
}

}  // namespace pigmora::test

int main(int argc, char** argv) {
    // Held until main returns, so it outlives app, which is destroyed first.
    const auto home = pigmora::test::UseTemporaryUserFolders(PIGMORA_FACTORY_DATA_DIR);
    pigmora::test::TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
