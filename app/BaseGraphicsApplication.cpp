/*
 * Sets up the process-wide Qt state and then answers questions about the product. The constructor
 * fixes the names, registers the search paths, reads the style sheet through them, loads the
 * translations and puts the program's own folder first among the plug-in paths. Folders come from
 * the functions of the pigmora namespace; addresses, credentials and the legal notice come from
 * the installed maker configuration. The static answers can be asked without an object, while the
 * window factory, the translators and the space bar flag live in it.
 */
#include "app/BaseGraphicsApplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrl>

#include "app/MakerConfiguration.h"
#include "platform/AppFolders.h"
#include "resources/UiResources.h"

namespace pigmora {

namespace {

// Texts are translated in the context the translations use for this class.
QString Tr(const char* text) {
    return QCoreApplication::translate("BaseGraphicsApplication", text);
}
// The common and the user root get the same two levels below them: a root of "/x" gives
// "/x/<company>/<product and version>".
QString ProductFolder(const QString& root) {
    return root + "/" + pigmora::CompanyName() + "/" + pigmora::ProductNameAndVersion();
}
}  // namespace

BaseGraphicsApplication::BaseGraphicsApplication(int& argc, char** argv)
    : QApplication(argc, argv) {
    // The window icon and every window's icons come from the compiled resources.
    InitUiResources();
    QCoreApplication::setOrganizationName(CompanyName());
    QCoreApplication::setOrganizationDomain(MakerConfiguration::Installed().domain);
    QCoreApplication::setApplicationName(ProductNameAndVersion());

    // Must come before ReadStyleSheet(), which opens "AppData:Styles.txt": without the registered
    // prefix the file would not be found and the style sheet would stay empty.
    QDir::setSearchPaths(QStringLiteral("AppData"), {ProductFolder(CommonAppDataFolder())});
    QDir::setSearchPaths(QStringLiteral("UserData"), {ProductFolder(UserAppDataFolder())});

    setStyleSheet(ReadStyleSheet());
    InstallTranslations(QLocale());

    // Plug-ins beside the program come first; the system's Qt plug-ins (platform themes, image
    // formats) stay reachable, as an installation here does not ship its own.
    QStringList paths = libraryPaths();
    // Removed first, so that the folder stands in the list once and at its front, even when Qt had
    // already listed it further down.
    paths.removeAll(applicationDirPath());
    paths.prepend(applicationDirPath());
    setLibraryPaths(paths);

    spaceBarHeld = false;
}

BaseGraphicsApplication::~BaseGraphicsApplication() {
    // The translators are members and are destroyed right after this body, so they are taken out
    // of the application first. Removing one that was never installed does nothing.
    QCoreApplication::removeTranslator(&qtTranslator);
    QCoreApplication::removeTranslator(&appTranslator);
}

BaseGraphicsApplication* BaseGraphicsApplication::Instance() {
    // The cast gives null for a plain QApplication and also when no application exists yet.
    return qobject_cast<BaseGraphicsApplication*>(QCoreApplication::instance());
}

Qt::WindowFlags BaseGraphicsApplication::DefaultMainWindowFlags() {
    // CustomizeWindowHint turns off the default title bar hints, so that only those listed here
    // are asked for.
    return Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint |
           Qt::WindowCloseButtonHint;
}

Qt::WindowFlags BaseGraphicsApplication::MainWindowFlags() {
    return DefaultMainWindowFlags();
}

std::shared_ptr<MainWindow> BaseGraphicsApplication::CreateMainWindow(QWidget* parent,
                                                                      bool genericWindow) {
    // Only a factory learns of genericWindow; the plain window is the same either way.
    if (windowFactory)
        return windowFactory(parent, genericWindow);
    return std::make_shared<MainWindow>(parent);
}

QStringList BaseGraphicsApplication::GetSupportedSuffixes() {
    return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("tif"),
            QStringLiteral("tiff")};
}

QString BaseGraphicsApplication::ProductName() {
    return QStringLiteral("Pigmora");
}

QString BaseGraphicsApplication::ProductNameAndVersion() {
    // The pigmora:: prefix is needed here and in the like-named methods below: without it the name
    // would mean this method itself, which would call itself without end.
    return pigmora::ProductNameAndVersion();
}

QString BaseGraphicsApplication::TranslatedProductName(int filterId) {
    return filterId == 0 ? Tr("Pigmora") : QObject::tr("Unknown");
}

QString BaseGraphicsApplication::CompanyName() {
    return pigmora::CompanyName();
}

QString BaseGraphicsApplication::NewsFeedUrl() {
    return MakerConfiguration::Installed().newsFeedUrl;
}

QString BaseGraphicsApplication::BlogUrl() {
    return MakerConfiguration::Installed().blogUrl;
}

// The configured address is itself the key of its translation. Where no translation matches,
// translate() gives the key back, so the address is returned unchanged.
QString BaseGraphicsApplication::HelpUrl() {
    const QString url = MakerConfiguration::Installed().helpUrl;
    // Without the maker's pages the guide that ships in the data folder is the help.
    if (url.isEmpty())
        return QUrl::fromLocalFile(UserGuidePath()).toString();
    // A translation may point to pages in its own language.
    return Tr(url.toUtf8().constData());
}

QString BaseGraphicsApplication::UserGuidePath() {
    return ProductFolder(CommonAppDataFolder()) + "/" + ProductNameAndVersion() +
           QStringLiteral(" User Guide.pdf");
}

QIcon BaseGraphicsApplication::WindowIcon() {
    QIcon icon(QStringLiteral(":/icons/app_128.png"));
    icon.addFile(QStringLiteral(":/icons/app_48.png"));
    icon.addFile(QStringLiteral(":/icons/app_24.png"));
    icon.addFile(QStringLiteral(":/icons/app_16.png"));
    return icon;
}

QString BaseGraphicsApplication::FlickrApiKey() {
    return MakerConfiguration::Installed().apiKey;
}

QString BaseGraphicsApplication::FlickrSharedSecret() {
    return MakerConfiguration::Installed().sharedSecret;
}

QString BaseGraphicsApplication::FlickrGroupId() {
    return MakerConfiguration::Installed().groupId;
}

QString BaseGraphicsApplication::CopyrightText() {
    return MakerConfiguration::Installed().copyright;
}

QString BaseGraphicsApplication::CommonAppDataFolder() {
    return pigmora::CommonAppDataFolder();
}

QString BaseGraphicsApplication::UserAppDataFolder() {
    return pigmora::UserAppDataFolder();
}

QString BaseGraphicsApplication::ReadStyleSheet() {
    QFile file(QStringLiteral("AppData:Styles.txt"));
    QByteArray bytes;
    // A file that cannot be opened is no error: bytes stays empty, and so does the sheet.
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        bytes = file.readAll();
    return QString::fromUtf8(bytes);
}

// For the locale de_DE the name ends in "_de_DE"; QTranslator also tries it shortened to "_de", so
// one file can serve several countries.
QString BaseGraphicsApplication::AppTranslationPath(const QLocale& locale) {
    return ProductFolder(CommonAppDataFolder()) + "/" + ProductNameAndVersion() + "_" +
           locale.name();
}

QString BaseGraphicsApplication::QtTranslationPath(const QLocale& locale) {
    return ProductFolder(CommonAppDataFolder()) + "/qt_" + locale.name();
}

bool BaseGraphicsApplication::InstallTranslations(const QLocale& locale, bool* qtInstalled) {
    // load() discards what the translator held before, so a call with another locale replaces the
    // earlier texts, and a locale without a file leaves the translator empty.
    const bool app = appTranslator.load(AppTranslationPath(locale));
    if (app)
        QCoreApplication::installTranslator(&appTranslator);
    // Tried whether or not the product's file was found. Qt searches the translator installed last
    // first.
    const bool qt = qtTranslator.load(QtTranslationPath(locale));
    if (qt)
        QCoreApplication::installTranslator(&qtTranslator);
    if (qtInstalled)
        *qtInstalled = qt;
    return app;
}

}  // namespace pigmora
