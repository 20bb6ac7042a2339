// What the online tests share: the browser stand-in, an answerer for message boxes, and the
// maker's configuration pointed at the local servers.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <ostream>

#include "app/MakerConfiguration.h"
#include "tests/support/ScopedEnvironment.h"

// Readable failure output for QString values.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace pigmora::test {

// Takes the addresses the desktop services would open in the browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() {
        QDesktopServices::setUrlHandler("http", this, "Open");
        QDesktopServices::setUrlHandler("https", this, "Open");
    }
    ~UrlCatcher() override {
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("https");
    }
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened.append(url); }
};

// Answers the message box that is the active modal widget, from the event loop, with what
// `answer` says for it (Ok when unset); keeps each box's text and text format.
class BoxAnswerer {
public:
    BoxAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box->property("answered").toBool())
                return;
            box->setProperty("answered", true);
            texts.append(box->text());
            plain.append(box->textFormat() == Qt::PlainText);
            const QMessageBox::StandardButton button =
                answer ? answer(box->text()) : QMessageBox::Ok;
            // A click, as the user's: the static boxes report the button that was clicked.
            QTimer::singleShot(0, box, [box, button] {
                if (QAbstractButton* b = box->button(button))
                    b->click();
                else
                    box->done(button);
            });
        });
        timer_.start(5);
    }
    std::function<QMessageBox::StandardButton(const QString&)> answer;
    QStringList texts;
    QList<bool> plain;

private:
    QTimer timer_;
};

// Maker.ini in a temporary machine-wide folder, read afresh; the old configuration returns
// with the object's end.
class MakerFile {
public:
    explicit MakerFile(const QMap<QString, QString>& values)
        : environment_("PIGMORA_COMMON_APPDATA", dir_.path()) {
        const QString folder = dir_.path() + "/Corvane/Pigmora 3";
        QDir().mkpath(folder);
        QSettings file(folder + "/Maker.ini", QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            file.setValue(it.key(), it.value());
        file.sync();
        MakerConfiguration::ResetForTests();
    }
    ~MakerFile() { MakerConfiguration::ResetForTests(); }

private:
    QTemporaryDir dir_;
    ScopedEnvironment environment_;
};

}  // namespace pigmora::test
