// The stand-in host's wait notice under the offscreen platform: it stands over the host's
// window with the plug-in's title and text and no button; only Return (its OK command) or the
// plug-in's tick end the wait, Escape and closing do not.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "plugin/PluginResources.h"
#include "tools/standinhost/WaitNotice.h"

namespace pigmora::test {
namespace {

struct Ticks {
    int calls = 0;
    int endAt = -1;  // the call that ends the wait; -1: none
    static std::int16_t Tick(void* refCon) {
        auto* t = static_cast<Ticks*>(refCon);
        ++t->calls;
        return t->endAt >= 0 && t->calls >= t->endAt ? 1 : 0;
    }
};

TEST(WaitNoticeTest, OnlyTheOKCommandOrThePluginEndTheWait) {
    standin::HostWindow host("photo.tif");
    host.show();
    const HostWaitNotice notice{kWaitDialogTitle, kWaitDialogText, kWaitNoticeOK};
    struct Case {
        const char* what;
        int endAt;
        bool pressReturn;
        int expected;
    };
    const Case cases[] = {
        {"OK command", -1, true, kWaitNoticeOK},
        {"the plug-in's tick", 20, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ticks ticks;
        ticks.endAt = c.endAt;
        standin::WaitNotice wait(&host, notice);
        bool checked = false;
        // Checked once the plug-in has been served a few times while the notice stands (the
        // ticks' pace is the machine's), or after a bound that only stops a wait that never
        // ticks.
        const int servedFirst = c.pressReturn ? 6 : 1;
        QElapsedTimer since;
        since.start();
        QTimer check;
        check.setInterval(5);
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (ticks.calls < servedFirst && since.elapsed() < 60000)
                return;
            check.stop();
            checked = true;
            EXPECT_TRUE(wait.isVisible());
            EXPECT_EQ(wait.parentWidget(), &host);
            EXPECT_EQ(wait.windowTitle(), "Pigmora 3");
            const auto* text = wait.findChild<QLabel*>("WaitNoticeText");
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->text(), QString::fromUtf8(kWaitDialogText));
            EXPECT_TRUE(text->isVisible());
            EXPECT_TRUE(wait.findChildren<QPushButton*>().isEmpty());
            if (!c.pressReturn)
                return;
            QTest::keyClick(&wait, Qt::Key_Escape);
            wait.close();
            EXPECT_TRUE(wait.isVisible()) << "Escape and the close box leave the wait open";
            QTest::keyClick(&wait, Qt::Key_Return);
        });
        check.start();
        EXPECT_EQ(wait.Run(&ticks, &Ticks::Tick), c.expected);
        EXPECT_TRUE(checked);
        EXPECT_FALSE(wait.isVisible());
        if (c.endAt >= 0)
            EXPECT_EQ(ticks.calls, c.endAt);
        else
            EXPECT_GT(ticks.calls, 5) << "the plug-in is served while the notice waits";
    }
}

}  // namespace
}  // namespace pigmora::test
