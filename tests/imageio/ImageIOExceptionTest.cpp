#include <gtest/gtest.h>

#include "imageio/ImageIOException.h"

namespace pigmora {
namespace {

// A caller that names the file itself gets the message without that file's path, whichever
// way the cause carries it; another path (the folder the cause is about) stays.
TEST(ImageIOExceptionMessage, AboutAPathLeavesOutOnlyThatPath) {
    const QString text =
        "Unable to write image. Please make sure it is not open in another "
        "application.";
    const struct {
        QString message, expected;
    } cases[] = {
        {"'/p/a.jpg': No such file or directory. " + text, "No such file or directory. " + text},
        {"Cannot write pixels. Error code: -1. '/p/a.jpg'. " + text,
         "Cannot write pixels. Error code: -1. " + text},
        {"Cannot create filestream. Error code: 13. '/p/a.jpg': Permission denied. " + text,
         "Cannot create filestream. Error code: 13. Permission denied. " + text},
        {"'/p': Permission denied. " + text, "'/p': Permission denied. " + text},
        {"'/p/a.jpg.b': a symbolic link. " + text, "'/p/a.jpg.b': a symbolic link. " + text},
        {"Unsupported image format.", "Unsupported image format."},
    };
    for (const auto& c : cases) {
        ImageIOException e(c.message);
        EXPECT_EQ(e.MessageAbout("/p/a.jpg"), c.expected) << c.message.toStdString();
        EXPECT_EQ(e.message, c.message) << "the message itself keeps every path";
    }
}

}  // namespace
}  // namespace pigmora
