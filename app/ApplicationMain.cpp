#include "app/ApplicationMain.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "app/QtAssertionCallback.h"
#include "app/StandaloneHostApplication.h"
#include "image/AssertionReporter.h"
#include "platform/AppFolders.h"
#include "render/Pigmora.h"
#include "styles/Media.h"

namespace pigmora {

namespace {

bool WithoutWindow(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-no-ui", 6) == 0)
            return true;
    }
    return false;
}

// A start without a window must not need a display.
void ChooseHeadlessPlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void ReportLastResort(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    if (QCoreApplication::instance() && qgetenv("QT_QPA_PLATFORM") != "offscreen")
        QMessageBox::critical(nullptr, CompanyName(), text, QMessageBox::Ok);
}

}  // namespace

int RunPigmoraStudio(int argc, char** argv, const std::function<void()>& registerMedia,
                     const MainWindowFactory& windowFactory) {
    try {
        const bool withoutWindow = WithoutWindow(argc, argv);
        // Nobody answers a box in a run without a window: failed checks go to standard error.
        AssertionReporter::Instance().SetCallback(withoutWindow ? DefaultAssertionCallback
                                                                : QtAssertionCallback);
        InstallPigmoraFilterMaker();
        if (registerMedia)
            registerMedia();
        else
            RegisterMedia();
        if (withoutWindow)
            ChooseHeadlessPlatform();
        StandaloneHostApplication app(argc, argv);
        app.SetMainWindowFactory(windowFactory);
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
