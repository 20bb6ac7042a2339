// The product's QApplication. Construction fixes the organisation and application names
// under which QSettings keeps the preferences ("Corvane", "Pigmora 3"), registers the file
// search paths "AppData" (<common application data>/Corvane/Pigmora 3) and "UserData"
// (<user application data>/Corvane/Pigmora 3), applies the style sheet "AppData:Styles.txt"
// (empty when it is missing) and installs the product's and Qt's translations for the default
// locale when they exist. It answers the product's names, the maker's addresses and the
// photo-sharing credentials (the last from the installed maker configuration, never compiled
// in), and offers three overridable operations: the main window's flags, its factory and the
// accepted image suffixes; the window factory is installed from outside (see MainWindow.h). One
// object per process, on the GUI thread.
#pragma once

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QStringList>
#include <QTranslator>
#include <memory>

#include "app/MainWindow.h"

namespace pigmora {

class BaseGraphicsApplication : public QApplication {
    Q_OBJECT

public:
    BaseGraphicsApplication(int& argc, char** argv);
    ~BaseGraphicsApplication() override;

    // The running application when it is one of ours, else null.
    static BaseGraphicsApplication* Instance();

    // A title bar with maximise and close buttons and no minimise button.
    virtual Qt::WindowFlags MainWindowFlags();
    static Qt::WindowFlags DefaultMainWindowFlags();
    // The main window, owned by the returned pointer, made by the installed factory; without
    // one, the plain MainWindow. genericWindow asks for the plain filter window instead of the
    // product dialog.
    virtual std::shared_ptr<MainWindow> CreateMainWindow(QWidget* parent, bool genericWindow);
    // Installed by the program's main (and by tests) before the window is needed; an empty
    // factory removes it.
    void SetMainWindowFactory(MainWindowFactory factory) { windowFactory = std::move(factory); }
    // "jpg", "jpeg", "tif", "tiff".
    virtual QStringList GetSupportedSuffixes();

    static QString ProductName();
    static QString ProductNameAndVersion();
    static QString TranslatedProductName(int filterId);
    static QString CompanyName();
    static QString NewsFeedUrl();
    static QString BlogUrl();
    // The maker's help address; without one, the user guide's file as a "file:" address.
    static QString HelpUrl();
    // <common application data>/Corvane/Pigmora 3/Pigmora 3 User Guide.pdf
    static QString UserGuidePath();
    static QIcon WindowIcon();
    static QString FlickrApiKey();
    static QString FlickrSharedSecret();
    static QString FlickrGroupId();
    // The maker's legal notice for the about box, from its configuration file.
    static QString CopyrightText();
    static QString CommonAppDataFolder();
    static QString UserAppDataFolder();

    // The steps of construction that read files, for a second look (tests).
    static QString ReadStyleSheet();
    // "AppData:/Pigmora 3_<locale>" and "AppData:/qt_<locale>", resolved to real paths
    // (QTranslator adds ".qm" and its fall-backs).
    static QString AppTranslationPath(const QLocale& locale);
    static QString QtTranslationPath(const QLocale& locale);
    // Loads and installs the two translations of the locale; true for each one installed.
    bool InstallTranslations(const QLocale& locale, bool* qtInstalled = nullptr);

    bool spaceBarHeld = false;

private:
    MainWindowFactory windowFactory;
    QTranslator appTranslator;
    QTranslator qtTranslator;
};

}  // namespace pigmora
