// The preferences dialog, the import's report and the about box as the user sees them, for
// looking at them: run under a real display (Xvfb) with the folder for the pictures as its
// argument. It writes settings-preferences.png (a fresh store), settings-preferences-matte.png
// (the custom matte chosen), settings-import-report.png (an import with one upgraded and one
// failed old setting) and settings-about.png, then quits. Preferences and user data live in
// temporary folders.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/BaseGraphicsApplication.h"
#include "filter/GeneralFilter.h"
#include "render/Pigmora.h"
#ifdef PIGMORA_HAVE_UI_RESOURCES
#include "resources/UiResources.h"
#endif
#include "support/FakeHostAdapter.h"
#include "support/TemporaryUserFolders.h"
#include "ui/settings/AboutBox.h"
#include "ui/settings/PreferencesDialog.h"

using namespace pigmora;

namespace {

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(path.section('/', 0, -2));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir common;
    const std::unique_ptr<QTemporaryDir> home =
        test::UseTemporaryUserFolders(common.path().toLocal8Bit().constData());
    // The maker's notice, as an installation carries it.
    WriteFile(common.path() + "/Corvane/Pigmora 3/Maker.ini",
              "[About]\nCopyright=\"Copyright (c) 2026 Corvane. All rights reserved. Pigmora is "
              "a trademark of Corvane. This program is protected by copyright law and "
              "international treaties.\"\n");
    // Two settings of the previous version: one that upgrades, one that cannot be read.
    const QString old = home->path() + "/user/Corvane/Pigmora 2/Paint/";
    WriteFile(old + "Evening light.f1s",
              "<?xml version=\"1.0\"?><setting name=\"Evening light\" category=\"\">"
              "<parameters></parameters></setting>");
    WriteFile(old + "Broken <draft>.f1s", "<setting><parameters><param keyid=\"x\">");
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));

    BaseGraphicsApplication app(argc, argv);
#ifdef PIGMORA_HAVE_UI_RESOURCES
    InitUiResources();
#endif
    InstallPigmoraFilterMaker();
    test::FakeHostAdapter host;
    IGeneralFilter* general = CreateGeneralFilter(&host, 0);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);

    int failures = 0;
    auto save = [&](QWidget* widget, const QString& name) {
        const QString path = out + "/" + name;
        const QPixmap shot = widget->grab();
        if (shot.isNull() || !shot.save(path)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(path));
        }
    };

    auto* preferences = new PreferencesDialog;
    auto* about = new AboutBox;
    preferences->move(20, 20);
    preferences->show();
    QTimer::singleShot(400, [&] {
        save(preferences, "settings-preferences.png");
        preferences->StyleList()->setCurrentIndex(4);
        QTimer::singleShot(300, [&] {
            save(preferences, "settings-preferences-matte.png");
            // The report box is modal: photograph and close it from the event loop.
            QTimer::singleShot(500, [&] {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (w->isVisible() &&
                        w->findChild<QTextEdit*>("importReport", Qt::FindDirectChildrenOnly)) {
                        save(w, "settings-import-report.png");
                        qobject_cast<QDialog*>(w)->accept();
                    }
                }
            });
            preferences->doUpdate();
            preferences->hide();
            about->move(20, 20);
            about->show();
            QTimer::singleShot(400, [&] {
                save(about, "settings-about.png");
                app.quit();
            });
        });
    });
    const int result = app.exec();
    delete about;
    delete preferences;
    DeleteGeneralFilter(general);
    return result != 0 || failures != 0 ? 1 : 0;
}
