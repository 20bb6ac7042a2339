// The news feed reader behind the window's news button. This build reads no feed: it holds
// no messages, says so in its status text and reports itself ready once, from the event loop,
// after construction. OpenLink opens an address in the browser and remembers when the user
// last looked at the news. GUI thread only.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

namespace pigmora {

class RSSFeed : public QObject {
    Q_OBJECT

public:
    explicit RSSFeed(QObject* parent = nullptr);
    ~RSSFeed() override;

    bool HasNewMessages() const;
    // The news button's tool tip.
    QString StatusText() const;
    // Opens link (the blog address when empty) in the browser; on success stores the current
    // time as the last view time. False when the browser could not be asked.
    bool OpenLink(const QString& link);
    // Invalid before the first successful OpenLink.
    QDateTime LastViewTime() const;

signals:
    void ReadyForInteraction();
};

}  // namespace pigmora
