/*
 * Checks that file names are judged by their raw bytes: one in valid UTF-8 prints as its text,
 * while one that is not prints with its undecodable bytes escaped.
 */
#include <gtest/gtest.h>

#include "platform/FileNameText.h"

namespace pigmora {
namespace {

TEST(FileNameTextTest, NamesThatAreNotUtf8AreToldApartAndShownByTheirBytes) {
    // A \x escape in a literal swallows all hex digits behind it, so a case with a digit or a
    // letter from a to f right after a byte needs its literal split.
    const struct {
        QByteArray name;
        bool hasText;
        QString printable;
    } cases[] = {
        {"a.jpg", true, "a.jpg"},
        {"caf\xc3\xa9.jpg", true, QString::fromUtf8("caf\xc3\xa9.jpg")},
        {"\xe2\x82\xac\xf0\x9f\x93\xb7", true, QString::fromUtf8("\xe2\x82\xac\xf0\x9f\x93\xb7")},
        {"bad\xff.jpg", false, "bad\\xff.jpg"},
        {"latin\xe9.jpg", false, "latin\\xe9.jpg"},
        // An overlong '/', a lone continuation byte, a cut sequence, a surrogate.
        {"\xc0\xaf", false, "\\xc0\\xaf"},
        {"x\x80y", false, "x\\x80y"},
        {"end\xe2\x82", false, "end\\xe2\\x82"},
        {"\xed\xa0\x80", false, "\\xed\\xa0\\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasTextName(c.name), c.hasText) << c.name.toHex().toStdString();
        EXPECT_EQ(PrintableFileName(c.name), c.printable) << c.name.toHex().toStdString();
    }
}

}  // namespace
}  // namespace pigmora
