// The settings trees, the preferences dialog, the import's report and the about box as the user
// sees them, for
// looking at them: run under a real display (Xvfb) with the folder for the pictures as its
// argument. It writes settings-trees.png (the factory and user trees with their categories),
// settings-preferences.png (a fresh store), settings-preferences-matte.png
// (the custom matte chosen), settings-import-report.png (an import with one upgraded and one
// failed old setting) and settings-about.png, then quits. Preferences and user data live in
// temporary folders.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/BaseGraphicsApplication.h"
#include "app/MakerConfiguration.h"
#ifdef PIGMORA_HAVE_UI_RESOURCES
#include "resources/UiResources.h"
#endif
#include "support/TemporaryUserFolders.h"
#include "tests/ui/settings/SettingsTestSupport.h"
#include "ui/settings/AboutBox.h"
#include "ui/settings/PreferencesDialog.h"
#include "ui/settings/SettingsTreeWidget.h"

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
    const std::unique_ptr<QTemporaryDir> home = test::UseTemporaryUserFolders("");
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    BaseGraphicsApplication app(argc, argv);
#ifdef PIGMORA_HAVE_UI_RESOURCES
    InitUiResources();
#endif
    // Factory and user settings in temporary roots, and the general filter over a fake host.
    test::SettingsFixture fixture;
    // The maker's notice, as an installation carries it.
    WriteFile(fixture.factoryRoot + "/Maker.ini",
              "[About]\nCopyright=\"Copyright (c) 2026 Corvane. All rights reserved. Pigmora is "
              "a trademark of Corvane. This program is protected by copyright law and "
              "international treaties.\"\n");
    // The application object read the configuration of the build's folders already.
    MakerConfiguration::ResetForTests();
    fixture.WriteSetting(fixture.factoryFolder, "", "Factory Default", 25);
    fixture.WriteSetting(fixture.factoryFolder, "", "Bold strokes", 60);
    fixture.WriteSetting(fixture.factoryFolder, "Portraits", "Soft light", 12);
    fixture.WriteSetting(fixture.factoryFolder, "Portraits", "Warm evening", 18);
    fixture.WriteSetting(fixture.factoryFolder, "Landscapes", "Misty morning", 40);
    fixture.WriteSetting(fixture.userFolder, "", "My everyday", 30);
    fixture.WriteSetting(fixture.userFolder, "Travel", "Beach at noon", 35);
    // Two settings of the previous version: one that upgrades, one that cannot be read.
    const QString old = fixture.user.path() + "/Corvane/Pigmora 2/Paint/";
    WriteFile(old + "Evening light.f1s",
              "<?xml version=\"1.0\"?><setting name=\"Evening light\" category=\"\">"
              "<parameters></parameters></setting>");
    WriteFile(old + "Broken <draft>.f1s", "<setting><parameters><param keyid=\"x\">");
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

    // The two trees as the window stacks them, with the user's setting current.
    QSplitter trees(Qt::Vertical);
    auto* factory = new SettingsTreeWidget(false);
    auto* users = new SettingsTreeWidget(true);
    factory->SetSettingsFolder("Pigmora");
    users->SetSettingsFolder("Pigmora");
    trees.addWidget(factory);
    trees.addWidget(users);
    trees.resize(260, 420);
    trees.move(20, 20);
    trees.show();
    users->SelectSetting("Travel", "Beach at noon", true, false, false);

    auto* preferences = new PreferencesDialog;
    auto* about = new AboutBox;
    preferences->move(20, 20);
    preferences->show();
    QTimer::singleShot(400, [&] {
        save(&trees, "settings-trees.png");
        trees.hide();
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
    return result != 0 || failures != 0 ? 1 : 0;
}
