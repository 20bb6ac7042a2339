// The news feed without network: no news, ready once from the event loop, links opened
// through the desktop services with the view time kept; the upload dialog's notice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QSignalSpy>
#include <QUrl>

#include "online/RSSFeed.h"
#include "online/ToFlickrDialog.h"

namespace pigmora {
namespace {

// Takes the URLs the desktop services would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() { QDesktopServices::setUrlHandler("https", this, "Open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("https"); }
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened.append(url); }
};

TEST(RSSFeed, HasNoNewsAndIsReadyOnceAfterConstruction) {
    RSSFeed feed;
    QSignalSpy ready(&feed, &RSSFeed::ReadyForInteraction);
    EXPECT_EQ(ready.count(), 0);
    EXPECT_TRUE(ready.wait(1000));
    QApplication::processEvents();
    EXPECT_EQ(ready.count(), 1);
    EXPECT_FALSE(feed.HasNewMessages());
    EXPECT_EQ(feed.StatusText(), "No news");
}

TEST(RSSFeed, OpeningALinkRemembersTheViewTime) {
    UrlCatcher catcher;
    RSSFeed feed;
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    ASSERT_TRUE(feed.OpenLink("https://example.invalid/news"));
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl("https://example.invalid/news"));
    const QDateTime seen = feed.LastViewTime();
    EXPECT_GE(seen, before);

    // A link that cannot be opened leaves the time as it was.
    EXPECT_FALSE(feed.OpenLink("https://[broken"));
    EXPECT_EQ(feed.LastViewTime(), seen);
}

TEST(ToFlickrDialog, KeepsTheImagesAndSaysUploadIsNotAvailable) {
    ToFlickrDialog dialog(nullptr, {3, 5});
    EXPECT_EQ(dialog.ImageIds(), (QList<int>{3, 5}));
    EXPECT_TRUE(dialog.isModal());
    const auto* message = dialog.findChild<QLabel*>("uploadMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->text().contains("not yet available"));
}

}  // namespace
}  // namespace pigmora

#include "OnlineTest.moc"
