/*
 * Checks the text ConsoleProgress writes, as a log and as a terminal bar, by giving it a temporary
 * file and reading that back.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "app/ConsoleProgress.h"

namespace pigmora {
namespace {

QString Written(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    QByteArray bytes;
    char chunk[1024];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.append(chunk, qsizetype(n));
    return QString::fromLocal8Bit(bytes);
}

TEST(ConsoleProgress, ALogGetsALinePerImageAndPerTenth) {
    std::FILE* f = std::tmpfile();
    ConsoleProgress progress(f, false);
    progress.BeginImage(0, 2, "/photos/a.jpg");
    // 0.01 and 0.05 lie in the first tenth and print nothing. 0.12 enters the second and prints,
    // 0.13 is still in it.
    for (double x : {0.01, 0.05, 0.12, 0.13, 0.5, 1.0})
        progress.SetProgress(x);
    progress.Finish();
    EXPECT_EQ(Written(f), "Rendering 1/2: /photos/a.jpg\n   12%\n   50%\n  100%\n");
    std::fclose(f);
}

TEST(ConsoleProgress, ATerminalGetsOneBarRedrawnInPlace) {
    std::FILE* f = std::tmpfile();
    ConsoleProgress progress(f, true);
    progress.BeginImage(1, 3, "/photos/b.jpg");
    progress.SetProgress(0.5);
    progress.SetProgress(0.5);
    progress.Finish();
    const QString text = Written(f);
    EXPECT_EQ(text.count('\r'), 2) << "0% and 50%, the repeat is not drawn";
    // 0.5 fills 15 of 30 cells. The zero-based index 1 shows as 2/3, and the folder is dropped.
    EXPECT_TRUE(text.contains("[===============               ]  50%  2/3 b.jpg"));
    EXPECT_TRUE(text.endsWith("\n"));
    EXPECT_EQ(text.count('\n'), 1);
    std::fclose(f);
}

}  // namespace
}  // namespace pigmora
