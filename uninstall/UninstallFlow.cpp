#include "uninstall/UninstallFlow.h"

#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <cstdio>

#include "platform/RuntimeFolder.h"
#include "uninstall/UninstallSteps.h"

namespace pigmora::uninstall {

namespace {
QString Tr(const char* text) {
    return QCoreApplication::translate("PigmoraUninstall", text);
}

QMessageBox::StandardButton Show(QMessageBox::Icon icon, const QString& caption,
                                 const QString& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, caption, text, buttons);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

// The question was formatted into a buffer of 1024 characters; the name itself is not cut.
constexpr qsizetype kQuestionLength = 1023;
}  // namespace

bool IsAdministrator() {
    return geteuid() == 0;
}

int RunUninstaller(int argc, char** argv) {
    // The product is read before Qt sees the arguments, so a name that looks like one of
    // Qt's options is still the product.
    const QString product = argc >= 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    int qtArgc = 1;
    UsePrivateRuntimeFolderWhenUnset();
    QApplication app(qtArgc, argv);
    if (argc < 2) {
        Show(QMessageBox::Information, Tr("Coming Soon!"),
             Tr("Coming Soon! The ability to double click and choose which product to uninstall!"),
             QMessageBox::Ok);
        return kExitNoProduct;
    }
    if (!IsAdministrator()) {
        Show(QMessageBox::Critical, Tr("Uninstall"),
             Tr("Uninstall cannot proceed unless an Administrator is logged on. Please log on as "
                "an Administrator and try again"),
             QMessageBox::Ok);
        return kExitNotAdministrator;
    }
    const QString question =
        Tr("Are you sure you want to uninstall %1?").arg(product).left(kQuestionLength);
    if (Show(QMessageBox::Question, Tr("Uninstall"), question,
             QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
        QStringList left;
        UninstallProduct(product, &left);
        QString text = Tr("Uninstall Complete");
        if (!left.isEmpty()) {
            // Nothing that stays may go unmentioned: the user removes it or knows why not.
            text += "\n\n" + Tr("These were left in place:") + "\n" + left.join('\n');
            for (const QString& path : left)
                std::fprintf(stderr, "Left in place: %s\n", QFile::encodeName(path).constData());
            std::fflush(stderr);
        }
        Show(QMessageBox::Information, Tr("Uninstall"), text, QMessageBox::Ok);
    }
    return 0;
}

}  // namespace pigmora::uninstall
