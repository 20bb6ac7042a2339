/*
 * Shows a modal notice that blocks its caller in a nested event loop while a timer keeps polling
 * the plug-in. The wait ends in one of two ways, each through done: a tick that returns true gives
 * 0, and Return or Enter gives the notice's OK command. That number becomes the result of exec and
 * so of Run.
 */
#include "tools/standinhost/WaitNotice.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace pigmora::standin {

// CustomizeWindowHint with only the title hint asks for a title bar without a close button. A null
// title or text is shown as empty.
WaitNotice::WaitNotice(QWidget* owner, const HostWaitNotice& notice)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      okCommand(notice.okCommand) {
    setObjectName(QStringLiteral("WaitNotice"));
    setWindowTitle(QString::fromUtf8(notice.title ? notice.title : ""));
    setModal(true);
    text = new QLabel(QString::fromUtf8(notice.text ? notice.text : ""), this);
    text->setObjectName(QStringLiteral("WaitNoticeText"));
    // Keeps Qt from reading the plug-in's text as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(text);
    // Wide enough for the longer line at the usual font sizes; the height follows the text.
    setMinimumWidth(420);
}

// The timer may live on the stack because exec returns only after the wait is over.
int WaitNotice::Run(void* refCon, HostTickProc tick, int enterAfterMs) {
    QTimer ticks;
    ticks.setInterval(10);
    connect(&ticks, &QTimer::timeout, this, [this, refCon, tick, &ticks] {
        // Once the OK command closed the notice, the wait is over whatever the tick says.
        if (!isVisible())
            return;
        if (tick(refCon)) {
            ticks.stop();
            done(0);
        }
    });
    // Sends a real key event, so a test takes the same path through keyPressEvent as a user.
    if (enterAfterMs >= 0) {
        QPointer<WaitNotice> self(this);
        QTimer::singleShot(enterAfterMs, this, [self] {
            if (!self)
                return;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(self.data(), &press);
        });
    }
    ticks.start();
    return exec();
}

void WaitNotice::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        done(okCommand);
        return;
    }
    // Escape and every other key leave the wait as it is.
    event->accept();
}

// Refusing the event keeps exec running when the window system asks the notice to close.
void WaitNotice::closeEvent(QCloseEvent* event) {
    event->ignore();
}

HostWindow::HostWindow(const QString& documentName) {
    setObjectName(QStringLiteral("HostWindow"));
    setWindowTitle(QStringLiteral("pigmora_standin_host - %1").arg(documentName));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Running a filter on %1.").arg(documentName), this));
    resize(640, 420);
}

}  // namespace pigmora::standin
