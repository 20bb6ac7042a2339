// The news feed read from a local HTTP server: the first start, the count of new items, the
// view time kept by OpenLink, a disallowed network, the parse rules, and the mended faults: no
// browser for addresses that are not on the web, no feed past 1 MiB.
#include <gtest/gtest.h>

#include <QLocale>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "LocalHttpServer.h"
#include "OnlineTestSupport.h"
#include "app/BaseGraphicsApplication.h"
#include "online/RSSFeed.h"

namespace pigmora {
namespace {

using test::HttpResponse;

// The tests serve hand-built XML from a local server, write its address into a temporary
// Maker.ini, construct the feed and run the event loop until its fetch ends. The feed starts
// fetching on construction, so the response, the stored view time and the network permission have
// to be set before that. The server's handler reads the response member at each request, which
// lets one test serve several feeds in turn. View time and permission pass between test and feed
// through the RSSFeed settings group, which is emptied around each test.
QString PubDate(const QDateTime& t) {
    return QLocale::c().toString(t.toUTC(), QStringLiteral("ddd, d MMM yyyy hh:mm:ss +0000"));
}

// Title and link go into the XML as they are, so callers must pass text without markup characters.
// An empty date leaves out the pubDate element altogether, which is not the same as an empty
// element.
QString Item(const QString& title, const QString& date, const QString& link = "http://n/x") {
    QString item = "<item><title>" + title + "</title><link>" + link + "</link>";
    if (!date.isEmpty())
        item += "<pubDate>" + date + "</pubDate>";
    return item + "<description>about " + title + "</description></item>";
}

// The channel's link matters beyond parsing: OpenLink goes there when it is given an empty
// address.
QByteArray Feed(const QString& items, const QString& channelExtra = QString()) {
    return ("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Maker news</title>"
            "<link>http://127.0.0.1/blog</link><description>What is new</description>" +
            channelExtra + items + "</channel></rss>")
        .toUtf8();
}

class RSSFeedTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a stored view time the next feed behaves as on a first start; tests that need
        // another state store it afterwards.
        QSettings().remove("RSSFeed");
        server_.handler = [this](const test::HttpRequest&) { return response; };
        // The server is already listening as a member, so its port is known here. The file must
        // exist before a test constructs a feed, because making it also resets the cached
        // configuration.
        maker_ = std::make_unique<test::MakerFile>(QMap<QString, QString>{
            {"Web/NewsFeed", server_.Url("/feed.xml").toString()}, {"Web/Blog", ""}});
    }
    void TearDown() override {
        maker_.reset();
        QSettings().remove("RSSFeed");
    }
    void StoreViewTime(const QDateTime& t) {
        // Settings objects of one process share their values, so a feed constructed afterwards
        // sees this time at once.
        QSettings().setValue("RSSFeed/Last Message View Time", t);
    }
    // A feed that has finished its one fetch.
    std::unique_ptr<RSSFeed> Fetch(bool expectLoaded = true) {
        auto feed = std::make_unique<RSSFeed>();
        // The spy is attached after the fetch has begun, yet misses nothing, because the signal
        // comes from the event loop, which first runs in the wait below.
        QSignalSpy ready(feed.get(), &RSSFeed::ReadyForInteraction);
        if (expectLoaded) {
            EXPECT_TRUE(ready.wait(10000));
        } else {
            // A failed fetch does not emit the ready signal, so its end is found by polling.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !feed->IsFetching(); }, 10000));
            // Counts all requests since the list was last cleared. A test that has already fetched
            // must clear it before expecting a failure here.
            EXPECT_EQ(server_.requests.size(), 1);
            EXPECT_EQ(ready.count(), 0);
        }
        return feed;
    }
    const QString defaultText = "Click here to see new messages from Corvane.";
    // Declared before the server, so it is destroyed after the server whose handler reads it.
    HttpResponse response{200, "application/rss+xml", Feed("")};
    test::LocalHttpServer server_;
    std::unique_ptr<test::MakerFile> maker_;
};

TEST_F(RSSFeedTest, TheFirstStartCountsTheLastMonthAsNew) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // With the view time one month back, the items 2 and 10 days old are new and the one 40 days
    // old is not, which gives the 2 in the status text. All three stay in the item list.
    response.body =
        Feed(Item("a", PubDate(now.addDays(-2))) + Item("b", PubDate(now.addDays(-40))) +
             Item("c", PubDate(now.addDays(-10))));
    auto feed = Fetch();
    // SetUp removed this key, so a value here was written by the feed itself on its first start.
    const QDateTime stored = QSettings().value("RSSFeed/Last Message View Time").toDateTime();
    EXPECT_LE(qAbs(stored.secsTo(QDateTime::currentDateTime().addMonths(-1))), 60);
    EXPECT_EQ(feed->LastViewTime(), stored);
    EXPECT_TRUE(feed->HasNewMessages());
    EXPECT_EQ(feed->StatusText(), "2 new messages available. Click to view.");
    EXPECT_EQ(feed->ChannelTitle(), "Maker news");
    EXPECT_EQ(feed->ChannelDescription(), "What is new");
    ASSERT_EQ(feed->Items().size(), 3);
    EXPECT_EQ(feed->Items()[0].title, "a");
    EXPECT_EQ(feed->Items()[0].date.timeSpec(), Qt::UTC);
}

TEST_F(RSSFeedTest, NewsDependsOnTheFirstItemAndTheCountOnAllOfThem) {
    const QDateTime seen = QDateTime::currentDateTimeUtc().addDays(-5);
    const QString older = PubDate(seen.addDays(-1)), newer = PubDate(seen.addDays(1));
    struct Case {
        QString items;
        QString text;  // empty: no news
    };
    // In the second row the older item in the middle does not stop the count: n, m and p give 3.
    // In the next two rows the first item is old or undated, so there is no news although newer
    // items follow.
    const Case cases[] = {
        {Item("n", newer), "1 new message available. Click to view."},
        {Item("n", newer) + Item("m", newer) + Item("o", older) + Item("p", newer),
         "3 new messages available. Click to view."},
        {Item("o", older) + Item("n", newer) + Item("m", newer), ""},
        {Item("undated", "") + Item("n", newer), ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items.toStdString());
        StoreViewTime(seen);
        response.body = Feed(c.items);
        server_.requests.clear();
        auto feed = Fetch();
        EXPECT_EQ(feed->HasNewMessages(), !c.text.isEmpty());
        EXPECT_EQ(feed->StatusText(), c.text.isEmpty() ? defaultText : c.text);
    }
}

TEST_F(RSSFeedTest, OpeningTheNewsEndsThemUnlessAnItemLiesInTheFuture) {
    test::UrlCatcher browser;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Opening sets the view time to now. An item from yesterday is then older than it and stops
    // being news, while one dated an hour ahead is still later and stays new.
    for (const bool future : {false, true}) {
        SCOPED_TRACE(future);
        StoreViewTime(now.addDays(-3));
        response.body = Feed(Item("n", PubDate(future ? now.addSecs(3600) : now.addDays(-1))));
        auto feed = Fetch();
        ASSERT_TRUE(feed->HasNewMessages());
        // The catcher is shared by both rounds, so the first round's address must go before the
        // count below.
        browser.opened.clear();
        ASSERT_TRUE(feed->OpenLink(QString()));
        ASSERT_EQ(browser.opened.size(), 1);
        EXPECT_EQ(browser.opened[0], QUrl("http://127.0.0.1/blog")) << "the channel's link";
        EXPECT_EQ(feed->HasNewMessages(), future);
        const QDateTime stored = QSettings().value("RSSFeed/Last Message View Time").toDateTime();
        EXPECT_EQ(stored, feed->LastViewTime());
        EXPECT_LE(qAbs(stored.secsTo(QDateTime::currentDateTimeUtc())), 60);
        // No default is passed, so a missing key would read as false: the permission must really
        // have been stored as true.
        EXPECT_TRUE(QSettings().value("RSSFeed/Allow Network Connection").toBool());
    }
}

TEST_F(RSSFeedTest, WithoutNetworkNothingIsFetchedYetLinksStillOpen) {
    test::UrlCatcher browser;
    // Has to be stored before the feed is constructed, since that is when it decides whether to
    // fetch.
    QSettings().setValue("RSSFeed/Allow Network Connection", false);
    response.body = Feed(Item("n", PubDate(QDateTime::currentDateTimeUtc())));
    RSSFeed feed;
    QSignalSpy ready(&feed, &RSSFeed::ReadyForInteraction);
    // Gives a fetch that should not exist time to reach the server; without the wait the empty
    // request list would prove nothing.
    QTest::qWait(200);
    EXPECT_TRUE(server_.requests.isEmpty());
    EXPECT_EQ(ready.count(), 0);
    EXPECT_FALSE(feed.HasNewMessages());
    EXPECT_EQ(feed.StatusText(), defaultText);
    ASSERT_TRUE(feed.OpenLink("https://127.0.0.1/news"));
    EXPECT_EQ(browser.opened, (QList<QUrl>{QUrl("https://127.0.0.1/news")}));
    // The default is true here, so false can only be the stored value: opening a link must not
    // grant the permission.
    EXPECT_FALSE(QSettings().value("RSSFeed/Allow Network Connection", true).toBool());
}

TEST_F(RSSFeedTest, AnHtmlPageLoadsWithoutNewsAndAnHttpErrorLoadsNothing) {
    // A year back, so that today's item in the 404 body below would count as news if it were read.
    StoreViewTime(QDateTime::currentDateTimeUtc().addYears(-1));
    // The page is well-formed XML without any item element, so it counts as loaded but empty. The
    // word pubDate appears as mere text and must not be taken for a date.
    response = HttpResponse{200, "text/html",
                            "<html><head><title>Home</title></head><body>"
                            "<p>pubDate</p></body></html>"};
    auto page = Fetch();
    EXPECT_TRUE(page->IsLoaded());
    EXPECT_TRUE(page->Items().isEmpty());
    EXPECT_FALSE(page->HasNewMessages());

    server_.requests.clear();
    // The body is a valid feed with a fresh item, so only the status code can be what makes the
    // fetch fail.
    response = HttpResponse{404, "application/rss+xml",
                            Feed(Item("n", PubDate(QDateTime::currentDateTimeUtc())))};
    auto missing = Fetch(false);
    EXPECT_FALSE(missing->IsLoaded());
    EXPECT_EQ(missing->StatusText(), defaultText);
}

TEST_F(RSSFeedTest, ParseRulesForDatesLinksAndTheChannel) {
    // Parsed with English names whatever the user's locale.
    const QLocale before;
    // "Tue" and "Dec" in the last item are not German short names, so that date is read only if
    // the default locale plays no part.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Far enough back for the fixed 2024 and 2025 dates in the body to count as new.
    StoreViewTime(QDateTime::currentDateTimeUtc().addYears(-30));
    response.body = QByteArray(
        "<?xml version=\"1.0\"?><rss version=\"2.0\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><channel>"
        "<title>T</title><link>http://127.0.0.1/c</link>"
        "<pubDate>Mon, 6 Jan 2025 08:30:00 +0000</pubDate>"
        "<image><title>Logo</title><link>http://127.0.0.1/logo</link></image>"
        "<item><title>carried</title></item>"
        "<item><title>zone</title><pubDate>Mon, 6 Jan 2025 08:30:00 +0100</pubDate>"
        "</item>"
        "<item><title>no weekday</title><pubDate>6 Jan 2025 08:30:00 +0000</pubDate>"
        "</item>"
        "<item><title>own</title><dc:link>http://127.0.0.1/ns</dc:link>"
        "<pubDate>Tue, 17 Dec 2024 23:05:09 +0000</pubDate></item>"
        "</channel></rss>");
    auto feed = Fetch();
    // Restored before the first assertion that can leave the test, so a failure does not pass the
    // German locale on to later tests.
    QLocale::setDefault(before);
    ASSERT_EQ(feed->Items().size(), 4);
    // The image element follows the channel's own title and link, and its children are read at
    // channel level, so they replace "T" and the first link.
    EXPECT_EQ(feed->ChannelTitle(), "Logo") << "the last channel-level title wins";
    EXPECT_EQ(feed->ChannelLink(), "http://127.0.0.1/logo");
    EXPECT_EQ(feed->Items()[0].date, QDateTime(QDate(2025, 1, 6), QTime(8, 30), Qt::UTC))
        << "the channel's pubDate carries into the first item";
    // Dates need the weekday and the +0000 offset. Another offset is not converted: the date
    // becomes invalid, and neither the channel's date nor the previous item's takes its place.
    EXPECT_FALSE(feed->Items()[1].date.isValid());
    EXPECT_FALSE(feed->Items()[2].date.isValid());
    EXPECT_EQ(feed->Items()[3].link, "http://127.0.0.1/ns") << "a namespaced link counts";
    EXPECT_EQ(feed->Items()[3].date, QDateTime(QDate(2024, 12, 17), QTime(23, 5, 9), Qt::UTC));
    EXPECT_TRUE(feed->HasNewMessages());
}

TEST_F(RSSFeedTest, OnlyWebAddressesAreOpened) {
    test::UrlCatcher browser;
    const QStringList schemes{"file", "javascript", "ftp", "smb"};
    // With handlers for these schemes, an address that slipped through would land in the catcher
    // instead of starting a program on the machine running the test.
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &browser, "Open");
    for (const char* channelLink :
         {"file:///etc/passwd", "javascript:alert(1)", "ftp://h/x", "smb://127.0.0.1/share"}) {
        SCOPED_TRACE(channelLink);
        StoreViewTime(QDateTime::currentDateTimeUtc().addDays(-3));
        response.body = ("<rss><channel><link>" + QString(channelLink).toHtmlEscaped() + "</link>" +
                         Item("n", PubDate(QDateTime::currentDateTimeUtc())) + "</channel></rss>")
                            .toUtf8();
        server_.requests.clear();
        auto feed = Fetch();
        ASSERT_EQ(feed->ChannelLink(), channelLink);
        // Both ways in are tried: the empty address, which falls back to the channel's link, and
        // the same link passed directly.
        EXPECT_FALSE(feed->OpenLink(QString()));
        EXPECT_FALSE(feed->OpenLink(channelLink));
        EXPECT_TRUE(feed->HasNewMessages()) << "the view time stays";
    }
    // The catcher's destructor removes only the http and https handlers, so these four must be
    // removed while it still exists.
    for (const QString& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
    EXPECT_TRUE(browser.opened.isEmpty());
}

TEST_F(RSSFeedTest, AFeedPastOneMebibyteCountsAsFailed) {
    // The padding alone is as long as the limit, so any markup around it takes the body past it.
    // It is ASCII, hence one byte per character in UTF-8.
    const QString big(int(RSSFeed::kMaximumFeedBytes), QLatin1Char('x'));
    StoreViewTime(QDateTime::currentDateTimeUtc().addDays(-3));
    // The fresh item comes first, so a reader that cut the body at the limit and used the rest
    // would show news and fail the test.
    response.body = Feed(Item("n", PubDate(QDateTime::currentDateTimeUtc())) + "<item><title>" +
                         big + "</title></item>");
    auto feed = Fetch(false);
    EXPECT_FALSE(feed->IsLoaded());
    EXPECT_FALSE(feed->HasNewMessages());

    // Just below the limit still reads.
    server_.requests.clear();
    // Taking 1000 characters off the padding leaves room for the few hundred bytes of markup, so
    // the whole body stays under the limit.
    response.body = Feed(Item("n", PubDate(QDateTime::currentDateTimeUtc())) + "<item><title>" +
                         big.left(big.size() - 1000) + "</title></item>");
    auto fits = Fetch();
    EXPECT_TRUE(fits->HasNewMessages());
}

// A server that takes the request and never answers, and a configuration without a feed:
// either way the button stays without news; the first after the time-out, the second
// without asking the network at all.
TEST_F(RSSFeedTest, AnUnansweredOrUnconfiguredFeedEndsUnloaded) {
    // The server still records the request but writes nothing, so only the feed's own time-out,
    // 300 ms here, can end the fetch.
    response.hold = true;
    {
        RSSFeed feed(nullptr, 300);
        // True straight after construction, before the event loop has run; the feed without an
        // address below is false at the same point.
        EXPECT_TRUE(feed.IsFetching());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !feed.IsFetching(); }, 10000));
        EXPECT_FALSE(feed.IsLoaded());
        EXPECT_FALSE(feed.HasNewMessages());
        EXPECT_EQ(feed.StatusText(), defaultText);
        EXPECT_EQ(server_.requests.size(), 1);
    }
    maker_ = std::make_unique<test::MakerFile>(QMap<QString, QString>{});
    RSSFeed unconfigured;
    EXPECT_FALSE(unconfigured.IsFetching());
    QTest::qWait(50);
    EXPECT_FALSE(unconfigured.IsLoaded());
    EXPECT_EQ(unconfigured.StatusText(), defaultText);
    // Still the single request of the first feed, so the second one sent none.
    EXPECT_EQ(server_.requests.size(), 1);
}

}  // namespace
}  // namespace pigmora
