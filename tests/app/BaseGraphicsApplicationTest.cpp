/*
 * Checks the application's names, folder prefixes, icon, style sheet, translations and window
 * flags, and then how maker settings are read from an ini file. None of the tests creates the
 * application object, so one has to be running before they start. The first group looks at
 * process-wide Qt state, such as the names and the AppData search path, so a test that changes it
 * also has to put it back. The second group writes ini files to a temporary folder and hands their
 * path to ReadFrom, and its last test asks for the values of the test installation instead.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QSettings>
#include <QTemporaryDir>

#include "app/BaseGraphicsApplication.h"
#include "app/MakerConfiguration.h"
#include "platform/AppFolders.h"

namespace pigmora {
namespace {

TEST(BaseGraphicsApplication, NamesMakeQSettingsOpenTheProductsPreferences) {
    EXPECT_EQ(QCoreApplication::organizationName(), "Corvane");
    EXPECT_EQ(QCoreApplication::applicationName(), "Pigmora 3");
    // A QSettings built without arguments takes both names from QCoreApplication, so a change to
    // either name would open a different set of preferences.
    const QSettings settings;
    EXPECT_EQ(settings.organizationName(), "Corvane");
    EXPECT_EQ(settings.applicationName(), "Pigmora 3");
    EXPECT_EQ(BaseGraphicsApplication::ProductName(), "Pigmora");
    EXPECT_EQ(BaseGraphicsApplication::TranslatedProductName(0), "Pigmora");
    EXPECT_EQ(BaseGraphicsApplication::TranslatedProductName(1), "Unknown");
}

TEST(BaseGraphicsApplication, SearchPathsResolveIntoTheProductFolders) {
    const QString common = CommonAppDataFolder() + "/Corvane/Pigmora 3";
    const QString user = UserAppDataFolder() + "/Corvane/Pigmora 3";
    // The whole lists are compared, so a second folder under either prefix would fail here too.
    EXPECT_EQ(QDir::searchPaths("AppData"), QStringList{common});
    EXPECT_EQ(QDir::searchPaths("UserData"), QStringList{user});
    // The factory settings the build wrote are reachable through the prefix.
    EXPECT_TRUE(QFile::exists("AppData:Pigmora/Factory Default.f1s"));
}

TEST(BaseGraphicsApplication, WindowIconHasEverySizeFromTheCompiledResources) {
    // The application registers the resources itself: no test code does it here.
    const QList<QSize> sizes = BaseGraphicsApplication::WindowIcon().availableSizes();
    // More sizes than these four may be present. The side is printed on failure to tell which one
    // is missing.
    for (const int side : {16, 24, 48, 128}) {
        EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
    }
}

TEST(BaseGraphicsApplication, StyleSheetIsEmptyWithoutTheFileAndReadWithIt) {
    // The installed style sheet is the application's from the start.
    QFile installed("AppData:Styles.txt");
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly | QIODevice::Text));
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(qApp->styleSheet(), QString::fromUtf8(installed.readAll()));
    // Search paths belong to the whole process and other tests resolve AppData: through them, so
    // the installed list is kept and set again at the end.
    const QStringList saved = QDir::searchPaths("AppData");
    QTemporaryDir dir;
    QDir::setSearchPaths("AppData", {dir.path()});
    EXPECT_TRUE(BaseGraphicsApplication::ReadStyleSheet().isEmpty());
    QFile file(dir.path() + "/Styles.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The two escaped bytes are one accented letter in UTF-8. Reading the file as Latin-1 would
    // give two characters and fail the comparison.
    file.write("QLabel { color: red; } /* \xc3\xa9 */");
    file.close();
    QDir::setSearchPaths("AppData", {dir.path()});
    EXPECT_EQ(BaseGraphicsApplication::ReadStyleSheet(),
              QString::fromUtf8("QLabel { color: red; } /* \xc3\xa9 */"));
    QDir::setSearchPaths("AppData", saved);
}

TEST(BaseGraphicsApplication, TranslationsAreLookedForPerLocaleAndMissingOnesChangeNothing) {
    const QLocale german(QLocale::German, QLocale::Germany);
    const QString folder = CommonAppDataFolder() + "/Corvane/Pigmora 3/";
    // Language and country are both part of the name, giving de_DE, and the path stops there
    // without a file extension.
    EXPECT_EQ(BaseGraphicsApplication::AppTranslationPath(german), folder + "Pigmora 3_de_DE");
    EXPECT_EQ(BaseGraphicsApplication::QtTranslationPath(german), folder + "qt_de_DE");
    // Starts as true so that the false expected below proves the call wrote to it.
    bool qtInstalled = true;
    EXPECT_FALSE(BaseGraphicsApplication::Instance()->InstallTranslations(german, &qtInstalled));
    EXPECT_FALSE(qtInstalled);
    // With no translator installed for the text, translate() hands back the source string itself.
    EXPECT_EQ(QCoreApplication::translate("StandaloneHostApplication", "The operation failed."),
              "The operation failed.");
}

TEST(BaseGraphicsApplication, SuffixesAndWindowFlags) {
    BaseGraphicsApplication* app = BaseGraphicsApplication::Instance();
    ASSERT_NE(app, nullptr);
    // The comparison is of lists, so the order of the suffixes counts as well.
    EXPECT_EQ(app->GetSupportedSuffixes(), (QStringList{"jpg", "jpeg", "tif", "tiff"}));
    const Qt::WindowFlags flags = app->MainWindowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    auto window = app->CreateMainWindow(nullptr, false);
    ASSERT_TRUE(window);
    // A window that nobody has answered yet already reports 1.
    EXPECT_EQ(window->dialogResult(), 1);
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
}

class MakerConfigurationTest : public ::testing::Test {
protected:
    // The file is closed and flushed when f leaves scope, so the returned path can be read at
    // once. Each call overwrites the same Maker.ini, so read one configuration before writing the
    // next.
    QString Write(const QByteArray& text) {
        const QString path = dir_.path() + "/Maker.ini";
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(MakerConfigurationTest, ValuesComeFromTheInstalledFileAndBadCredentialsAreDropped) {
    const MakerConfiguration good = MakerConfiguration::ReadFrom(
        Write("[Web]\nDomain=maker.example\nNewsFeed=https://maker.example/feed\n"
              "[PhotoSharing]\nApiKey=0123456789abcdef0123456789abcdef\n"
              "SharedSecret=0123456789abcdef\nGroupId=42@N01\n"));
    EXPECT_EQ(good.domain, "maker.example");
    EXPECT_EQ(good.newsFeedUrl, "https://maker.example/feed");
    EXPECT_EQ(good.apiKey, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(good.sharedSecret, "0123456789abcdef");
    EXPECT_EQ(good.groupId, "42@N01");

    // The key has the right 32 characters and differs from the good one only in its upper-case
    // letters, while the secret has 5 characters instead of 16. Both come back empty.
    const MakerConfiguration bad = MakerConfiguration::ReadFrom(
        Write("[PhotoSharing]\nApiKey=0123456789ABCDEF0123456789ABCDEF\nSharedSecret=short\n"));
    EXPECT_TRUE(bad.apiKey.isEmpty());
    EXPECT_TRUE(bad.sharedSecret.isEmpty());

    // A file that does not exist is no error for the caller: the fields are just empty.
    const MakerConfiguration none = MakerConfiguration::ReadFrom(dir_.path() + "/missing.ini");
    EXPECT_TRUE(none.apiKey.isEmpty());
    EXPECT_TRUE(none.helpUrl.isEmpty());
}

TEST_F(MakerConfigurationTest, NoCredentialIsCompiledIn) {
    // The test installation ships no maker file, so nothing may come back.
    MakerConfiguration::ResetForTests();
    EXPECT_TRUE(BaseGraphicsApplication::FlickrApiKey().isEmpty());
    EXPECT_TRUE(BaseGraphicsApplication::FlickrSharedSecret().isEmpty());
    EXPECT_TRUE(BaseGraphicsApplication::NewsFeedUrl().isEmpty());
    EXPECT_EQ(MakerConfiguration::InstalledPath(),
              CommonAppDataFolder() + "/Corvane/Pigmora 3/Maker.ini");
}

}  // namespace
}  // namespace pigmora
