#include "app/ApplicationMain.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <stdexcept>

#include "app/HostSession.h"
#include "app/QtAssertionCallback.h"
#include "app/StandaloneHostApplication.h"
#include "image/AssertionReporter.h"
#include "platform/AppFolders.h"
#include "platform/DisplayReach.h"
#include "platform/RuntimeFolder.h"
#include "render/Pigmora.h"
#include "styles/Media.h"

namespace pigmora {

namespace {

bool AnyArgumentStartsWith(int argc, char** argv, std::initializer_list<const char*> prefixes) {
    for (int i = 1; i < argc; ++i) {
        for (const char* prefix : prefixes)
            if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0)
                return true;
    }
    return false;
}

// A start without a window, or one that serves the plug-in, must not need a display: the
// plug-in's silent runs never show one. True when the offscreen platform was chosen here.
bool ChooseHeadlessPlatform() {
    if (NoDisplayNamed()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return true;
    }
    return false;
}

// Printed before any window system is touched, so that it works without a display too.
const char kUsage[] =
    "usage: PigmoraStudio [photo ...] [folder ...] [-f:PATH ...] [-s:PATH ...] [-no-ui]\n"
    "\n"
    "  photo     a JPEG (.jpg, .jpeg) or TIFF (.tif, .tiff) photo to open\n"
    "  folder    a folder whose JPEG files, and those of its sub-folders, are opened\n"
    "  -f:PATH   a photo to open, taken as it is, unchecked\n"
    "  -s:PATH   with -no-ui, where a painting is saved, JPEG or TIFF by its suffix: one file\n"
    "            for one photo, one folder for several, or one file for each photo in their\n"
    "            order, a photo named twice counted once (the window saves nothing to it)\n"
    "  -no-ui    no window: paints every photo with the setting last used in the window (else\n"
    "            the factory default), saves each beside its photo as <name>-Pigmora (or to\n"
    "            the -s: targets) and ends; it never writes over a photo\n"
    "\n"
    "In the window, OK writes each painting over its photo, under the photo's own name, with\n"
    "or without -s:.\n"
    "\n"
    "The host plug-in starts the program with -server:NAME -clientpid:PID to serve it.\n";

// The arguments as the session would read them, with every message on standard error.
bool ArgumentsAccepted(int argc, char** argv) {
    QStringList arguments;
    QList<QByteArray> raw;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
        raw.append(QByteArray(argv[i]));
    }
    HostSession probe;
    probe.SetNoWindowSystem(true);
    return probe.ParseCommandLine(arguments, raw);
}

bool AsksForHelp(int argc, char** argv) {
    return argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

void ReportLastResort(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    if (QCoreApplication::instance() && qgetenv("QT_QPA_PLATFORM") != "offscreen")
        QMessageBox::critical(nullptr, CompanyName(), text, QMessageBox::Ok);
}

}  // namespace

int RunPigmoraStudio(int argc, char** argv, const std::function<void()>& registerMedia,
                     const MainWindowFactory& windowFactory) {
    UsePrivateRuntimeFolderWhenUnset();
    if (AsksForHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    try {
        const bool withoutWindow = AnyArgumentStartsWith(argc, argv, {"-no-ui"});
        const bool serverMode = AnyArgumentStartsWith(argc, argv, {"-server:", "-clientpid:"});
        // Qt would abort on the missing display with advice to reinstall; the window is
        // the only part that needs one.
        if (!withoutWindow && !serverMode && NoDisplayNamed()) {
            // A command line that would be refused anyway is said to be so first: the
            // display matters only to a window that could be opened.
            if (!ArgumentsAccepted(argc, argv))
                return kExitRefused;
            std::fputs(
                "PigmoraStudio: the window needs a display (DISPLAY and WAYLAND_DISPLAY are not "
                "set); -no-ui paints without one, or start the window under xvfb-run\n",
                stderr);
            return kExitRefused;
        }
        // Nobody answers a box in a run without a window: failed checks go to standard error.
        AssertionReporter::Instance().SetCallback(withoutWindow ? DefaultAssertionCallback
                                                                : QtAssertionCallback);
        InstallPigmoraFilterMaker();
        if (registerMedia)
            registerMedia();
        else
            RegisterMedia();
        const bool noWindowSystem = (withoutWindow || serverMode) && ChooseHeadlessPlatform();
        // A display that is named but cannot be reached ends Qt's start with a fatal message
        // that advises a reinstall; the window's start says what is wrong instead. Only while
        // the application is built: later messages keep Qt's own handling.
        if (!withoutWindow && !serverMode)
            SayWhenTheDisplayIsOutOfReach(
                "PigmoraStudio: the window cannot reach its display (%s); -no-ui paints without "
                "one, or start the window under xvfb-run\n",
                "none is named", kExitRefused);
        StandaloneHostApplication app(argc, argv);
        qInstallMessageHandler(nullptr);
        app.SetMainWindowFactory(windowFactory);
        app.Session().SetNoWindowSystem(noWindowSystem);
        return app.exec();
    } catch (const std::runtime_error&) {
        ReportLastResort(QObject::tr("A general error occurred at runtime. Please try again"));
    } catch (...) {
        ReportLastResort(
            QObject::tr("A general error occurred while starting the application.  "
                        "Reinstalling may fix the problem."));
    }
    return -1;
}

}  // namespace pigmora
