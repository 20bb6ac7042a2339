// The toolbar's upload button: stand-alone it hands the upload dialog the selected batch
// thumbnails, under a host every image the host has; without the maker's service it is off.
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "app/MakerConfiguration.h"

#include "online/FlickrAccount.h"
#include "online/ToFlickrDialog.h"
#include "tests/support/DialogAnswerer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/ui/window/WindowTestSupport.h"
#include "ui/preview/MultipleThumbnailsWidget.h"

namespace pigmora::test {
namespace {

class UploadButtonTest : public WindowTest {
protected:
    // The maker's service, at an address of this machine where nobody listens: without one
    // the dialog only says that the upload is not set up.
    void SetUp() override {
        WindowTest::SetUp();
        const QString folder = common.path() + "/Corvane/Pigmora 3";
        QDir().mkpath(folder);
        QSettings maker(folder + "/Maker.ini", QSettings::IniFormat);
        maker.setValue("PhotoSharing/ApiKey", QString(32, 'a'));
        maker.setValue("PhotoSharing/SharedSecret", QString(16, 'b'));
        for (const char* key : {"RestUrl", "UploadUrl", "AuthUrl"})
            maker.setValue(QString("PhotoSharing/") + key, "http://127.0.0.1:9/services/");
        maker.sync();
        MakerConfiguration::ResetForTests();
    }
    void TearDown() override {
        FlickrAccount::Remove();
        WindowTest::TearDown();
        MakerConfiguration::ResetForTests();
    }
    QToolButton* Upload() const { return window->findChild<QToolButton*>("uploadButton"); }

    QTemporaryDir common;
    ScopedEnvironment environment{"PIGMORA_COMMON_APPDATA", common.path()};
};

TEST_F(UploadButtonTest, StandAloneTheSelectedThumbnailsElseAllTheHostsImages) {
    for (const bool standalone : {true, false}) {
        SCOPED_TRACE(standalone);
        Open(3, {}, standalone);
        QList<int> expected = host->GetImageIDs();
        if (standalone) {
            // Through the selection model, as the window's commands do: the view itself
            // keeps a single selection for the user's clicks.
            auto* strip = window->m_ThumbnailStrip;
            strip->SetCurrentRow(0, QItemSelectionModel::ClearAndSelect, false);
            strip->selectionModel()->select(strip->model()->index(2, 0),
                                            QItemSelectionModel::Select);
            expected = strip->GetSelectedImageIDs();
            ASSERT_EQ(expected.size(), 2);
        }
        // A stored account: the dialog opens without asking; the service cannot be reached.
        FlickrAccount::Write({"tok", "ann"});
        DialogAnswerer answerer;
        answerer.boxAnswer = QMessageBox::No;
        QList<int> handed;
        bool seen = false;
        QTimer catcher;
        QObject::connect(&catcher, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<ToFlickrDialog*>(w);
                if (dialog && dialog->isVisible() && !seen) {
                    seen = true;
                    handed = dialog->ImageIds();
                    dialog->reject();
                }
            }
        });
        catcher.start(5);
        ASSERT_NE(Upload(), nullptr);
        QTest::mouseClick(Upload(), Qt::LeftButton);
        EXPECT_TRUE(seen);
        EXPECT_EQ(handed, expected);
        TearDown();
    }
}

// Without the maker's service the button is off and says so; a click opens nothing.
TEST_F(UploadButtonTest, WithoutTheServiceTheButtonIsOffAndSaysWhy) {
    QFile::remove(common.path() + "/Corvane/Pigmora 3/Maker.ini");
    MakerConfiguration::ResetForTests();
    Open(1);
    ASSERT_NE(Upload(), nullptr);
    EXPECT_FALSE(Upload()->isEnabled());
    EXPECT_EQ(Upload()->toolTip(), "Uploading to Flickr is not set up in this installation.");
    DialogAnswerer answerer;
    QTest::mouseClick(Upload(), Qt::LeftButton);
    EXPECT_TRUE(answerer.boxTexts.isEmpty()) << answerer.boxTexts.join('|').toStdString();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<ToFlickrDialog*>(w)) << "an upload dialog was made";
}

}  // namespace
}  // namespace pigmora::test
