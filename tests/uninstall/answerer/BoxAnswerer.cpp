// Loaded into PigmoraUninstall with LD_PRELOAD by the flow tests. Once the application object
// exists it watches for the active modal widget; each message box that shows up is written as
// one JSON line (caption, text, icon) to $PIGMORA_TEST_BOX_LOG and answered: a question with
// the button $PIGMORA_TEST_ANSWER names ("Yes" or "No"), every other box with OK.
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {
void Answer(QMessageBox* box) {
    QFile log(qEnvironmentVariable("PIGMORA_TEST_BOX_LOG"));
    if (log.open(QIODevice::Append)) {
        const QJsonObject line{{"caption", box->windowTitle()},
                               {"text", box->text()},
                               {"icon", static_cast<int>(box->icon())}};
        log.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + "\n");
    }
    QMessageBox::StandardButton button = QMessageBox::Ok;
    if (box->standardButtons() & QMessageBox::Yes)
        button = qEnvironmentVariable("PIGMORA_TEST_ANSWER") == "Yes" ? QMessageBox::Yes
                                                                      : QMessageBox::No;
    if (QAbstractButton* b = box->button(button))
        b->click();
}

void Watch() {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box->isVisible() && !box->property("answered").toBool()) {
            box->setProperty("answered", true);
            Answer(box);
        }
    });
    timer->start(10);
}
}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Watch)
