// The news button over a feed from a local HTTP server: checked with the count in its tool
// tip while there is news, plain after the news page was opened, a warning when the browser
// could not be started, and off while there is no news page to open.
#include <QDesktopServices>
#include <QDir>
#include <QTemporaryDir>
#include <QToolButton>

#include "app/MakerConfiguration.h"
#include "tests/online/LocalHttpServer.h"
#include "tests/support/DialogAnswerer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/ui/window/WindowTestSupport.h"

namespace pigmora::test {
namespace {

class Browser : public QObject {
    Q_OBJECT
public:
    Browser() { QDesktopServices::setUrlHandler("http", this, "Open"); }
    ~Browser() override { QDesktopServices::unsetUrlHandler("http"); }
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened.append(url); }
};

class NewsButtonTest : public WindowTest {
protected:
    // The maker's feed on the local server and its news page at `blog`.
    void Serve(const QString& channelLink, const QString& blog) {
        const QString date = QLocale::c().toString(QDateTime::currentDateTimeUtc().addDays(-1),
                                                   "ddd, d MMM yyyy hh:mm:ss +0000");
        feed.handler = [=](const HttpRequest&) {
            return HttpResponse{
                200, "application/rss+xml",
                ("<rss><channel><link>" + channelLink + "</link><item><title>New</title><pubDate>" +
                 date + "</pubDate></item></channel></rss>")
                    .toUtf8()};
        };
        const QString folder = common.path() + "/Corvane/Pigmora 3";
        QDir().mkpath(folder);
        QSettings maker(folder + "/Maker.ini", QSettings::IniFormat);
        maker.setValue("Web/NewsFeed", feed.Url("/feed").toString());
        maker.setValue("Web/Blog", blog);
        maker.sync();
        MakerConfiguration::ResetForTests();
        QSettings().setValue("RSSFeed/Last Message View Time",
                             QDateTime::currentDateTimeUtc().addDays(-7));
    }
    void TearDown() override {
        WindowTest::TearDown();
        MakerConfiguration::ResetForTests();
    }
    QToolButton* News() const { return window->findChild<QToolButton*>("newsButton"); }

    LocalHttpServer feed;
    QTemporaryDir common;
    ScopedEnvironment environment{"PIGMORA_COMMON_APPDATA", common.path()};
    Browser browser;
};

TEST_F(NewsButtonTest, NewsChecksTheButtonUntilTheNewsPageWasOpened) {
    Serve("http://127.0.0.1/channel", feed.Url("/blog").toString());
    Open(1);
    ASSERT_NE(News(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return News()->isChecked(); }, 10000));
    EXPECT_TRUE(News()->isCheckable());
    EXPECT_EQ(News()->toolTip(), "1 new message available. Click to view.");
    QTest::mouseClick(News(), Qt::LeftButton);
    EXPECT_EQ(browser.opened, QList<QUrl>{feed.Url("/blog")});
    EXPECT_FALSE(News()->isCheckable());
    EXPECT_FALSE(News()->isChecked());
    EXPECT_EQ(News()->toolTip(), "Click here to see new messages from Corvane.");
}

TEST_F(NewsButtonTest, ABrowserThatCannotBeStartedWarnsAndKeepsTheNews) {
    Serve("http://127.0.0.1/channel", feed.Url("/blog").toString());
    // A handler without its slot: opening the address fails as a missing browser does.
    QDesktopServices::setUrlHandler("http", &browser, "NoSuchSlot");
    Open(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return News()->isChecked(); }, 10000));
    DialogAnswerer answerer;
    answerer.boxAnswer = QMessageBox::Ok;
    QTest::mouseClick(News(), Qt::LeftButton);
    ASSERT_EQ(answerer.boxTexts, QStringList{"Unable to open web browser to show messages."});
    EXPECT_TRUE(News()->isChecked()) << "the news were not seen";
}

// With no news page anywhere a click could only fail, and not for want of a browser: the
// button stays off and says what the installation lacks, until the feed names a page.
TEST_F(NewsButtonTest, WithoutANewsPageTheButtonIsOffAndSaysWhy) {
    struct Case {
        const char* name;
        bool feed;  // the maker names a feed, whose channel link is off the web
        QString blog;
    };
    for (const Case& c :
         {Case{"no feed, no page", false, ""},
          Case{"a feed linking off the web, no page", true, ""},
          Case{"a news page that is no web address", false, "file:///etc/passwd"}}) {
        SCOPED_TRACE(c.name);
        Serve("file:///etc/passwd", c.blog);
        if (!c.feed) {
            QSettings maker(common.path() + "/Corvane/Pigmora 3/Maker.ini", QSettings::IniFormat);
            maker.remove("Web/NewsFeed");
            maker.sync();
            MakerConfiguration::ResetForTests();
        }
        Open(1);
        ASSERT_NE(News(), nullptr);
        // Read: the feed's news check the button, which still has no page to open.
        if (c.feed)
            ASSERT_TRUE(QTest::qWaitFor([&] { return News()->isChecked(); }, 10000));
        EXPECT_FALSE(News()->isEnabled());
        EXPECT_EQ(News()->toolTip(), "No news page is set up in this installation.");
        DialogAnswerer answerer;
        QTest::mouseClick(News(), Qt::LeftButton);
        EXPECT_TRUE(answerer.boxTexts.isEmpty()) << answerer.boxTexts.join('|').toStdString();
        EXPECT_TRUE(browser.opened.isEmpty());
        TearDown();
    }
}

TEST_F(NewsButtonTest, TheFeedsOwnLinkServesWhenTheMakerNamesNoPage) {
    Serve(feed.Url("/channel").toString(), "");
    Open(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return News()->isChecked(); }, 10000));
    EXPECT_TRUE(News()->isEnabled());
    EXPECT_EQ(News()->toolTip(), "1 new message available. Click to view.");
    QTest::mouseClick(News(), Qt::LeftButton);
    EXPECT_EQ(browser.opened, QList<QUrl>{feed.Url("/channel")});
}

}  // namespace
}  // namespace pigmora::test

#include "NewsButtonTest.moc"
