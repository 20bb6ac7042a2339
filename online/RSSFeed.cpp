#include "online/RSSFeed.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include "app/BaseGraphicsApplication.h"
#include "ui/common/FilterDialogGroup.h"

namespace pigmora {

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("RSSFeed", text);
}

const QString kLastViewKey = QStringLiteral("News Last Viewed");

}  // namespace

RSSFeed::RSSFeed(QObject* parent) : QObject(parent) {
    // Queued: the window connects to the signal after constructing the feed.
    QTimer::singleShot(0, this, &RSSFeed::ReadyForInteraction);
}

RSSFeed::~RSSFeed() = default;

bool RSSFeed::HasNewMessages() const {
    return false;
}

QString RSSFeed::StatusText() const {
    return Tr("No news");
}

bool RSSFeed::OpenLink(const QString& link) {
    const QUrl url(link.isEmpty() ? BaseGraphicsApplication::BlogUrl() : link);
    if (!url.isValid() || url.isEmpty() || !QDesktopServices::openUrl(url))
        return false;
    QSettings settings;
    settings.beginGroup(FilterDialogGroup);
    settings.setValue(kLastViewKey, QDateTime::currentDateTimeUtc());
    return true;
}

QDateTime RSSFeed::LastViewTime() const {
    QSettings settings;
    settings.beginGroup(FilterDialogGroup);
    return settings.value(kLastViewKey).toDateTime();
}

}  // namespace pigmora
