/*
 * Loads a news feed over the network and answers, from its items and a stored view time, whether
 * there is something new to show. The constructor reads the settings and starts the one request;
 * NetworkRead hands arriving bytes to the XML reader, and NetworkFinished has ParseFeed turn them
 * into items before it announces the result. Until then, and after a failed fetch, the state stays
 * not loaded and the queries report no news. OpenLink moves the stored view time forward.
 */
#include "online/RSSFeed.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QUrl>
#include <QXmlStreamReader>

#include "app/BaseGraphicsApplication.h"
#include "platform/PreferenceKeys.h"

namespace pigmora {

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("RSSFeed", text);
}

const QString kGroup = QLatin1String(prefs::kRssFeedGroup);
const QString kLastViewKey = QLatin1String(prefs::kLastMessageViewTime);
const QString kAllowNetworkKey = QLatin1String(prefs::kAllowNetworkConnection);

// A feed or its channel may name any scheme; the browser is only ever sent to the web.
bool IsWebAddress(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

// The C locale reads the English day and month names whatever the user's locale is.
QDateTime ParsePubDate(const QString& text) {
    QDateTime date =
        QLocale::c().toDateTime(text.trimmed(), QStringLiteral("ddd, d MMM yyyy hh:mm:ss +0000"));
    if (!date.isValid())
        return QDateTime();
    // The parsed value is labelled local time; this relabels it without shifting the clock, so
    // 09:05:00 +0000 stays 09:05 in UTC.
    date.setTimeSpec(Qt::UTC);
    return date;
}

}  // namespace

RSSFeed::RSSFeed(QObject* parent, int timeoutMs)
    : QObject(parent),
      networkManager(std::make_shared<QNetworkAccessManager>()),
      xmlReader(std::make_shared<QXmlStreamReader>()) {
    QSettings settings;
    settings.beginGroup(kGroup);
    lastMessageViewTime = settings.value(kLastViewKey).toDateTime();
    if (lastMessageViewTime.isNull()) {
        settings.setValue(kLastViewKey, QDateTime::currentDateTime().addMonths(-1));
        lastMessageViewTime = settings.value(kLastViewKey).toDateTime();
    }
    networkAllowed = settings.value(kAllowNetworkKey, true).toBool();
    settings.endGroup();

    const QUrl feed(BaseGraphicsApplication::NewsFeedUrl());
    if (!networkAllowed || !IsWebAddress(feed))
        return;
    xmlReader->clear();
    QNetworkRequest request(feed);
    // A server that never answers leaves the feed unloaded, as an unknown host does.
    request.setTransferTimeout(timeoutMs);
    reply = networkManager->get(request);
    connect(reply, &QNetworkReply::finished, this, &RSSFeed::NetworkFinished);
    connect(reply, &QNetworkReply::readyRead, this, &RSSFeed::NetworkRead);
}

RSSFeed::~RSSFeed() {
    // The members are destroyed before QObject drops the connections, and the network manager is
    // one of them. Cutting them here keeps a signal of the dying reply from running a slot on
    // members already gone.
    if (reply)
        disconnect(reply, nullptr, this, nullptr);
}

bool RSSFeed::HasNewMessages() const {
    if (!loaded || items.isEmpty() || !items.first().date.isValid())
        return false;
    return lastMessageViewTime < items.first().date;
}

QString RSSFeed::StatusText() const {
    if (!HasNewMessages())
        return Tr("Click here to see new messages from %1.")
            .arg(BaseGraphicsApplication::CompanyName());
    int count = 0;
    // Only the first item decides whether there is news; the count then covers the whole list.
    // With the last view on 1 June and items of 5 June, 3 June and 20 May it is 2.
    for (const FeedItem& item : items) {
        if (item.date.isValid() && item.date > lastMessageViewTime)
            ++count;
    }
    return Tr("%1 new %2 available. Click to view.")
        .arg(count)
        .arg(count < 2 ? Tr("message") : Tr("messages"));
}

QUrl RSSFeed::AddressFor(const QString& link) const {
    const QUrl url(link.isEmpty() ? channelLink : link);
    return IsWebAddress(url) ? url : QUrl();
}

bool RSSFeed::HasLinkToOpen(const QString& link) const {
    return !AddressFor(link).isEmpty();
}

bool RSSFeed::OpenLink(const QString& link) {
    const QUrl url = AddressFor(link);
    if (url.isEmpty() || !QDesktopServices::openUrl(url))
        return false;
    lastMessageViewTime = QDateTime::currentDateTimeUtc();
    QSettings settings;
    settings.beginGroup(kGroup);
    settings.setValue(kLastViewKey, lastMessageViewTime);
    settings.setValue(kAllowNetworkKey, networkAllowed);
    return true;
}

void RSSFeed::NetworkRead() {
    if (!reply || !xmlReader || tooLarge)
        return;
    const QByteArray bytes = reply->readAll();
    bytesRead += bytes.size();
    if (bytesRead > kMaximumFeedBytes) {
        // No feed of news is this large; stop before a hostile server fills the memory.
        tooLarge = true;
        // abort() emits finished at once, so NetworkFinished runs inside this call and clears
        // reply and xmlReader; tooLarge, set before, stops its own NetworkRead. Nothing may touch
        // either pointer after this line.
        reply->abort();
        return;
    }
    xmlReader->addData(bytes);
}

void RSSFeed::NetworkFinished() {
    if (!reply)
        return;
    NetworkRead();
    if (reply->error() == QNetworkReply::NoError && !tooLarge) {
        ParseFeed();
        // Set, with reply cleared, before the signal, so a receiver already sees a loaded feed and
        // no fetch.
        loaded = true;
        reply = nullptr;
        xmlReader.reset();
        emit ReadyForInteraction();
        return;
    }
    reply = nullptr;
    xmlReader.reset();
}

// Walks the document once. Text goes to the channel until the first item opens and to the pending
// item from then on; each closing item tag stores the pending one and empties it, so a missing
// date does not inherit the previous one. Malformed XML also ends the loop, and the items
// completed before it stay.
void RSSFeed::ParseFeed() {
    QXmlStreamReader& xml = *xmlReader;
    FeedItem pending;
    QString current;
    bool inChannel = true;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringView name = xml.name();
            if (name == QLatin1String("channel"))
                inChannel = true;
            else if (name == QLatin1String("item"))
                inChannel = false;
            current = name.toString();
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("item")) {
                items.append(pending);
                pending.title.clear();
                pending.link.clear();
                pending.date = QDateTime();
            }
        } else if (xml.isCharacters() && !xml.isWhitespace()) {
            const QString text = xml.text().toString();
            if (current == QLatin1String("title")) {
                (inChannel ? channelTitle : pending.title) = text;
            } else if (current == QLatin1String("link")) {
                (inChannel ? channelLink : pending.link) = text;
            } else if (current == QLatin1String("pubDate")) {
                pending.date = ParsePubDate(text);
            } else if (current == QLatin1String("description") && inChannel) {
                channelDescription = text;
            }
        }
    }
}

}  // namespace pigmora
