// F1 opens the maker's help address, or without one the user guide of the data folder; where
// the guide is missing the warning names its file and nothing is opened.
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "app/BaseGraphicsApplication.h"
#include "app/MakerConfiguration.h"
#include "tests/support/DialogAnswerer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/ui/window/WindowTestSupport.h"

namespace pigmora::test {
namespace {

// Takes the place of the desktop's own handlers, so a test sees which address would have been
// opened and no browser or viewer starts. Qt finds the slot by its name "Open", so renaming it
// means changing the registration too.
class Opener : public QObject {
    Q_OBJECT
public:
    Opener() {
        for (const char* scheme : {"file", "https"})
            QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    // The handlers are registered for the whole process and point to this object, so they are
    // taken back before it goes.
    ~Opener() override {
        for (const char* scheme : {"file", "https"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened.append(url); }
};

class HelpCommandTest : public WindowTest {
protected:
    // The configuration is reset here and again in TearDown, so a Maker.ini read by one test does
    // not carry over to the next.
    void SetUp() override {
        WindowTest::SetUp();
        QDir().mkpath(Folder());
        MakerConfiguration::ResetForTests();
    }
    void TearDown() override {
        WindowTest::TearDown();
        MakerConfiguration::ResetForTests();
    }
    QString Folder() const { return common.path() + "/Corvane/Pigmora 3"; }
    QString Guide() const { return Folder() + "/Pigmora 3 User Guide.pdf"; }
    void MakeGuide() {
        QFile file(Guide());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.6\n");
    }
    // sync() writes the file out before the reset, so the next reading of the configuration finds
    // the new address on the disk.
    void ConfigureHelp(const QString& address) {
        QSettings maker(Folder() + "/Maker.ini", QSettings::IniFormat);
        maker.setValue("Web/Help", address);
        maker.sync();
        MakerConfiguration::ResetForTests();
    }
    // The window has to be active before the key is sent. Guide and address must be in place by
    // then, because F1 is handled within this call.
    void PressF1() {
        Open(1);
        Activate();
        QTest::keyClick(window.get(), Qt::Key_F1);
    }

    QTemporaryDir common;
    // Declared after common because its initializer uses common.path(). Members are built before
    // SetUp runs, so the window already starts with the temporary folder, and the variable is
    // restored before that folder is deleted.
    ScopedEnvironment environment{"PIGMORA_COMMON_APPDATA", common.path()};
    Opener opener;
};

TEST_F(HelpCommandTest, F1OpensTheGuideWhenTheMakerNamesNoAddress) {
    MakeGuide();
    // Checks the address by itself first, so a failure shows whether the choice of address or the
    // handling of the key is wrong.
    EXPECT_EQ(QUrl(BaseGraphicsApplication::HelpUrl()), QUrl::fromLocalFile(Guide()));
    DialogAnswerer answerer;
    PressF1();
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile(Guide())});
    EXPECT_TRUE(answerer.boxTexts.isEmpty());
}

TEST_F(HelpCommandTest, TheMakersAddressWinsOverTheGuide) {
    // The guide exists here, so it is the order of preference that decides and not a missing file.
    MakeGuide();
    ConfigureHelp("https://maker.example/help");
    PressF1();
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl("https://maker.example/help")});
}

// A guide that was never built and a desktop without a PDF viewer are told apart.
TEST_F(HelpCommandTest, AMissingGuideIsNamedInTheWarningAndNothingOpens) {
    // The answerer has to be ready before F1 is pressed, as the warning comes up in answer to that
    // key.
    DialogAnswerer answerer;
    answerer.boxAnswer = QMessageBox::Ok;
    PressF1();
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_EQ(answerer.boxTexts,
              QStringList{"Unable to open '" + Guide() +
                          "': the user guide is not there. It is made by building everything "
                          "(scripts/setup.sh) or the target pigmora_user_guide."});
}

TEST_F(HelpCommandTest, AGuideWithoutAViewerToShowItSaysSo) {
    MakeGuide();
    // The offscreen platform opens no document itself: as a desktop without a PDF viewer.
    QDesktopServices::unsetUrlHandler("file");
    DialogAnswerer answerer;
    answerer.boxAnswer = QMessageBox::Ok;
    PressF1();
    EXPECT_EQ(answerer.boxTexts,
              QStringList{"Unable to open '" + Guide() +
                          "': no program to show PDF files could be started. Install a PDF "
                          "viewer, or open the file yourself."});
}

}  // namespace
}  // namespace pigmora::test

#include "HelpCommandTest.moc"
