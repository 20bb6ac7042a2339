// The news feed reader behind the window's news button. It fetches the maker's feed (RSS 2.0
// over http or https) once, at construction, when the "Allow Network Connection" preference
// allows it, and tells whether the first item of the feed is newer than the moment the user
// last opened the news, and how many items are. It never shows the messages: OpenLink sends
// the user to the browser and remembers when.
//
// Preferences, group "RSSFeed": "Last Message View Time" (written as now minus one month on the
// first start, then by OpenLink in UTC) and "Allow Network Connection" (default true).
// A reply larger than kMaximumFeedBytes is abandoned and counts as a failed fetch, and so does
// one that brings nothing for timeoutMs (30000 by default). Without a feed address in the
// maker's configuration nothing is fetched and the button shows no news. GUI thread.
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QXmlStreamReader;

namespace pigmora {

struct FeedItem {
    QString title;
    QString link;
    QDateTime date;  // UTC; null when the item had no readable "pubDate"
};

class RSSFeed : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kMaximumFeedBytes = 1 << 20;
    static constexpr int kDefaultTimeoutMs = 30000;

    // The parent and the time-out are for tests; the window holds the feed as a member.
    explicit RSSFeed(QObject* parent = nullptr, int timeoutMs = kDefaultTimeoutMs);
    ~RSSFeed() override;

    bool HasNewMessages() const;
    // The news button's tool tip.
    QString StatusText() const;
    // Opens link, or the feed's channel link when link is empty, in the browser; only http and
    // https addresses are opened. On success stores the current time as the last view time.
    // False, changing nothing, when nothing was opened.
    bool OpenLink(const QString& link);
    // Whether OpenLink(link) has an address to send the browser to.
    bool HasLinkToOpen(const QString& link) const;
    QDateTime LastViewTime() const { return lastMessageViewTime; }
    bool IsLoaded() const { return loaded; }
    // A request sent and not yet finished.
    bool IsFetching() const { return reply != nullptr; }
    const QList<FeedItem>& Items() const { return items; }
    QString ChannelTitle() const { return channelTitle; }
    QString ChannelLink() const { return channelLink; }
    QString ChannelDescription() const { return channelDescription; }

signals:
    // Once, after the feed was read.
    void ReadyForInteraction();

private slots:
    void NetworkRead();
    void NetworkFinished();

private:
    void ParseFeed();
    // link, or the channel link when link is empty, when it is a web address; else empty.
    QUrl AddressFor(const QString& link) const;

    std::shared_ptr<QNetworkAccessManager> networkManager;
    QNetworkReply* reply = nullptr;
    std::shared_ptr<QXmlStreamReader> xmlReader;
    qint64 bytesRead = 0;
    bool tooLarge = false;
    bool loaded = false;
    bool networkAllowed = true;
    QList<FeedItem> items;
    QString channelTitle;
    QString channelLink;
    QString channelDescription;
    QDateTime lastMessageViewTime;
};

}  // namespace pigmora
