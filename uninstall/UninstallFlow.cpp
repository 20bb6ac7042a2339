/*
 * Takes the uninstaller from its arguments to the final report. Help and a missing display are
 * dealt with on the standard streams before Qt starts; from then on the user is told and asked
 * through message boxes. Only a Yes given to a process running as root leads to UninstallProduct,
 * and the list it fills is shown in the closing box and repeated on standard error.
 */
#include "uninstall/UninstallFlow.h"

#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <cstdio>
#include <cstring>

#include "platform/DisplayReach.h"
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

// Printed before any window system is touched, so that it works without a display too.
const char kUsage[] =
    "usage: PigmoraUninstall \"<product>\"\n"
    "\n"
    "Removes the product named as it was installed (such as \"Pigmora 3\"): its program\n"
    "folder, the documents and setting files of its data folder and the rest of what the\n"
    "install placed and recorded (desktop entry, links, host plug-ins, preset), then the\n"
    "records themselves; whatever stays is named. Run it as root (with sudo for a user's\n"
    "installation). It asks its questions in a window, so it needs a display; on a machine\n"
    "without one, start it under xvfb-run.\n"
    "\n"
    "Exit codes: 0 done (or answered No), 2 no display, 220 not run as root, 255 no product.\n";

// Help counts only as the sole argument: with anything after it, "--help" is taken as the product
// name.
bool AsksForHelp(int argc, char** argv) {
    return argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

}  // namespace

// The effective user decides, so a start through sudo qualifies.
bool IsAdministrator() {
    return geteuid() == 0;
}

int RunUninstaller(int argc, char** argv) {
    // The product is read before Qt sees the arguments, so a name that looks like one of
    // Qt's options is still the product.
    if (AsksForHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (NoDisplayNamed()) {
        std::fputs(
            "PigmoraUninstall: the uninstaller asks its questions in a window and needs a display "
            "(DISPLAY and WAYLAND_DISPLAY are not set); start it under xvfb-run\n",
            stderr);
        return kExitNoDisplay;
    }
    const QString product = argc >= 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    // Qt gets the program name alone. QApplication keeps a reference to this count, so it has to
    // outlive app.
    int qtArgc = 1;
    UsePrivateRuntimeFolderWhenUnset();
    // Has to come before QApplication, whose constructor ends the process by itself when it finds
    // no usable display, so kExitNoDisplay would never be returned.
    SayWhenTheDisplayIsOutOfReach(
        "PigmoraUninstall: the uninstaller asks its questions in a window and cannot reach its "
        "display (%s); start it under xvfb-run\n",
        "none", kExitNoDisplay);
    QApplication app(qtArgc, argv);
    qInstallMessageHandler(nullptr);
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
    // The English sentence takes 36 characters besides the name, so a name of more than 987
    // characters loses the question mark first and then its own end, in the box only.
    const QString question =
        Tr("Are you sure you want to uninstall %1?").arg(product).left(kQuestionLength);
    // Any answer but Yes skips the removal and still ends with 0.
    if (Show(QMessageBox::Question, Tr("Uninstall"), question,
             QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
        QStringList left;
        UninstallProduct(product, &left);
        QString text = Tr("Uninstall Complete");
        if (!left.isEmpty()) {
            // Nothing that stays may go unmentioned: the user removes it or knows why not.
            text += "\n\n" + Tr("These were left in place:") + "\n" + left.join('\n');
            // encodeName turns each path back into the bytes the file system uses. The lines go
            // out before the box opens, because exec blocks until the user closes it.
            for (const QString& path : left)
                std::fprintf(stderr, "Left in place: %s\n", QFile::encodeName(path).constData());
            std::fflush(stderr);
        }
        Show(QMessageBox::Information, Tr("Uninstall"), text, QMessageBox::Ok);
    }
    return 0;
}

}  // namespace pigmora::uninstall
