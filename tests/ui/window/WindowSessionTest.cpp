// The filter window as the program runs it: HostSession makes it through the installed factory
// in both modes, and its outcome reaches the host adapter.
#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "app/BaseGraphicsApplication.h"
#include "app/HostSession.h"
#include "app/StandAloneProgressAbort.h"
#include "filter/GeneralFilter.h"
#include "filter/IHostAdapter.h"
#include "render/Pigmora.h"
#include "support/FakePluginEndpoint.h"
#include "tests/app/AppTestSupport.h"
#include "tests/render/TestMedium.h"
#include "ui/preview/MultipleThumbnailsWidget.h"
#include "ui/preview/ThumbnailWidget.h"
#include "ui/window/FilterWindow.h"
#include "ui/window/MonotonicClock.h"

namespace pigmora {
namespace {

using test::FileBytes;
using test::ProcessUntil;
using test::TestMediumRegistration;

class WindowSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallPigmoraFilterMaker();
        BaseGraphicsApplication::Instance()->SetMainWindowFactory(FilterWindowFactory());
        QSettings().remove("FilterDialog");
        out_ = std::tmpfile();
        err_ = std::tmpfile();
    }
    void TearDown() override {
        BaseGraphicsApplication::Instance()->SetMainWindowFactory({});
        QSettings().remove("FilterDialog");
        std::fclose(out_);
        std::fclose(err_);
    }
    QString P(const QString& name) const { return dir_.path() + "/" + name; }
    std::unique_ptr<HostSession> Started(const QStringList& arguments, const char* key) {
        return test::StartSession("PigmoraWindowSessionTest", key, out_, err_, arguments);
    }
    static FilterWindow* Window(const HostSession& s) {
        return qobject_cast<FilterWindow*>(s.CurrentMainWindow().get());
    }

    test::TestMediumRegistration medium_;
    QTemporaryDir dir_;
    std::FILE* out_ = nullptr;
    std::FILE* err_ = nullptr;
};

// Finish Batch paints every photo with its own setting and writes the painting over it.
TEST_F(WindowSessionTest, OkFinishesTheBatchWithEachImagesOwnParameters) {
    test::DialogCloser closer;
    const QString a = test::CopyPhoto(dir_, "chelsea.jpg", "a.jpg");
    const QString b = test::CopyPhoto(dir_, "coffee.jpg", "b.jpg");
    const QByteArray aBytes = FileBytes(a), bBytes = FileBytes(b);
    auto session = Started({a, b}, "ok");
    ASSERT_TRUE(ProcessUntil([&] { return Window(*session) && Window(*session)->isVisible(); }));
    FilterWindow* window = Window(*session);
    IHostAdapter* host = session->HostAdapter();
    ASSERT_TRUE(ProcessUntil([&] {
        auto* strip = window->findChild<MultipleThumbnailsWidget*>();
        return strip && strip->count() == 2;
    }));
    EXPECT_FALSE(window->findChild<ThumbnailWidget*>()->DisplayedImage().isNull())
        << "the current image is shown";
    window->OnUIParameterChanged("Intn"_key, 61);
    window->findChild<MultipleThumbnailsWidget*>()->GotoNextImage();
    ASSERT_EQ(host->GetCurrentImage(), 1);
    window->OnUIParameterChanged("Intn"_key, 62);

    window->OnOk();
    ASSERT_TRUE(ProcessUntil([&] { return session->QuitWasRequested(); }, 60000));
    EXPECT_EQ(session->RequestedExitCode(), kExitSuccess);
    EXPECT_TRUE(closer.texts.isEmpty()) << closer.texts.join("|").toStdString();
    // Each photo now holds its painting, under its own name.
    EXPECT_NE(FileBytes(a), aBytes);
    EXPECT_NE(FileBytes(b), bBytes);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"a.jpg", "b.jpg"}));
    EXPECT_EQ(host->GetImageParameters(0).value("Intn"_key), QVariant(61));
    EXPECT_EQ(host->GetImageParameters(1).value("Intn"_key), QVariant(62));
    EXPECT_FALSE(QSettings().value("FilterDialog/Pigmora/last used").toString().isEmpty());
}

// A second start with a photo that is already in the batch: the running window shows it
// rather than adding it again, and Finish Batch renders every photo once and succeeds.
TEST_F(WindowSessionTest, ASecondStartWithAnOpenPhotoShowsItAndTheBatchStillFinishes) {
    test::DialogCloser closer;
    const QString a = test::CopyPhoto(dir_, "chelsea.jpg", "a.jpg");
    const QString b = test::CopyPhoto(dir_, "coffee.jpg", "b.jpg");
    auto session = Started({a, b}, "twice");
    ASSERT_TRUE(ProcessUntil([&] { return Window(*session) && Window(*session)->isVisible(); }));
    FilterWindow* window = Window(*session);
    IHostAdapter* host = session->HostAdapter();
    MultipleThumbnailsWidget* strip = nullptr;
    ASSERT_TRUE(ProcessUntil([&] {
        strip = window->findChild<MultipleThumbnailsWidget*>();
        return strip && strip->count() == 2;
    }));
    QTest::mouseClick(window->findChild<QPushButton*>("nextButton"), Qt::LeftButton);
    ASSERT_EQ(host->GetCurrentImage(), 1);
    // A fresh clock: the start's jump lies long past, as it does a few seconds later.
    window->SetClock(MonotonicClock::System());

    // The same file, spelt another way.
    auto later = Started({dir_.path() + "/./a.jpg"}, "twice");
    ASSERT_TRUE(ProcessUntil([&] { return later->QuitWasRequested(); }));
    EXPECT_TRUE(ProcessUntil([&] { return host->GetCurrentImage() == 0; }, 5000))
        << "the running window shows the photo";
    EXPECT_EQ(host->GetImageCount(), 2);
    EXPECT_EQ(strip->count(), 2);

    auto* ok = window->findChild<QPushButton*>("okButton");
    EXPECT_EQ(ok->text(), "Finish Batch");
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_TRUE(ProcessUntil([&] { return session->QuitWasRequested(); }, 60000));
    EXPECT_EQ(session->RequestedExitCode(), kExitSuccess);
    EXPECT_TRUE(closer.texts.isEmpty()) << closer.texts.join("|").toStdString();
}

TEST_F(WindowSessionTest, CancelOrClosingTheWindowWritesNothing) {
    for (bool closeButton : {false, true}) {
        const QString a = test::CopyPhoto(dir_, "chelsea.jpg", "a.jpg");
        const QByteArray aBytes = FileBytes(a);
        auto session = Started({a}, closeButton ? "close" : "cancel");
        ASSERT_TRUE(
            ProcessUntil([&] { return Window(*session) && Window(*session)->isVisible(); }));
        if (closeButton)
            Window(*session)->close();
        else
            Window(*session)->OnCancel();
        ASSERT_TRUE(ProcessUntil([&] { return session->QuitWasRequested(); }));
        EXPECT_FALSE(session->CurrentMainWindow());
        EXPECT_EQ(FileBytes(a), aBytes);
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"a.jpg"});
        EXPECT_TRUE(QSettings().value("FilterDialog/Pigmora/last used").toString().isEmpty());
    }
}

// The program ends as soon as the window closes: its event loop returns and the session goes
// at once, with a preview task of the first moment still working. The window and its
// previews must wait for their tasks before the filter and the host they read go; the
// sanitizer build sees any late read. Every way of closing ends the same.
TEST_F(WindowSessionTest, EndingTheProgramWhileTheFirstPreviewStillRendersWaitsForItsTasks) {
    for (bool closeButton : {false, true}) {
        SCOPED_TRACE(closeButton);
        // Each setup task sleeps through the abort, far longer than the close takes.
        TestMediumRegistration::setupDelay = 1000000;
        const auto undelay = qScopeGuard([] { TestMediumRegistration::setupDelay = 0; });
        TestMediumRegistration::releasedInUse = 0;
        const QString a = test::CopyPhoto(dir_, "chelsea.jpg", "a.jpg");
        auto session = Started({a}, closeButton ? "early-close" : "early-cancel");
        ASSERT_TRUE(
            ProcessUntil([&] { return Window(*session) && Window(*session)->isVisible(); }));
        ASSERT_TRUE(ProcessUntil([] { return TestMediumRegistration::setupsRunning > 0; }, 60000))
            << "the preview is rendering";
        // As the program's own loop does: it returns on the quit and serves nothing after it.
        QEventLoop loop;
        QObject::connect(session.get(), &HostSession::quitRequested, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        if (closeButton)
            Window(*session)->close();
        else
            Window(*session)->OnCancel();
        if (!session->QuitWasRequested())
            loop.exec();
        ASSERT_TRUE(session->QuitWasRequested());
        session.reset();
        EXPECT_EQ(TestMediumRegistration::setupsRunning, 0);
        EXPECT_EQ(TestMediumRegistration::releasedInUse, 0);
    }
}

// Qt paints the progress window with helpers of its global pool and waits for them, so the
// render, one task a thread, must leave that pool free, or the window (and its Cancel button)
// would stand still until the painting is done. The bars move and name the photo; a Cancel
// during the first photo writes nothing at all.
TEST_F(WindowSessionTest, TheProgressWindowMovesAndItsCancelStopsTheBatch) {
    test::DialogCloser closer;
    const QString a = test::CopyPhoto(dir_, "chelsea.jpg", "a.jpg");
    const QString b = test::CopyPhoto(dir_, "coffee.jpg", "b.jpg");
    const QByteArray aBytes = FileBytes(a), bBytes = FileBytes(b);
    auto session = Started({a, b}, "progress");
    ASSERT_TRUE(ProcessUntil([&] { return Window(*session) && Window(*session)->isVisible(); }));
    // Every row of the painting takes 0.1 s: seconds for the photo.
    Window(*session)->OnUIParameterChanged("DEs1"_key, 100000);

    QList<int> seen;
    QString fileText, batchText;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<StandAloneProgressAbort*>(w);
            if (!dialog || !dialog->isVisible() || dialog->IsAborted())
                continue;
            const int value = dialog->FileProgressBar()->value();
            if (value > 0 && value < 100 && !seen.contains(value))
                seen.append(value);
            if (seen.size() == 3) {
                fileText = dialog->FileProgressBar()->text();
                batchText = dialog->BatchProgressBar()->text();
                QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
            }
        }
    });
    watch.start(5);
    QTest::mouseClick(Window(*session)->findChild<QPushButton*>("okButton"), Qt::LeftButton);
    ASSERT_TRUE(ProcessUntil([&] { return session->QuitWasRequested(); }, 60000));
    watch.stop();

    EXPECT_EQ(seen.size(), 3) << "the bar moved while the photo was painted";
    EXPECT_EQ(fileText.toStdString(), "a.jpg: " + std::to_string(seen.last()) + "%");
    EXPECT_EQ(batchText, "Photo 1 of 2");
    EXPECT_TRUE(closer.texts.isEmpty()) << closer.texts.join("|").toStdString();
    EXPECT_EQ(FileBytes(a), aBytes);
    EXPECT_EQ(FileBytes(b), bBytes);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"a.jpg", "b.jpg"}));
}

TEST_F(WindowSessionTest, TheServerModeShowsTheFilterWindowToo) {
    // The plug-in's channel, which the server start opens.
    const std::string proxy = "2" + std::to_string(QCoreApplication::applicationPid());
    test::FakePluginEndpoint plugin(proxy, int(::getppid()));
    auto session = Started(
        {"-server:" + QString::fromStdString(proxy), "-clientpid:" + QString::number(::getppid())},
        "server");
    ASSERT_TRUE(ProcessUntil([&] { return session->HostAdapter() != nullptr; }));
    emit session->HostAdapter()->showUI();
    ASSERT_TRUE(ProcessUntil([&] { return Window(*session) && Window(*session)->isVisible(); }));
    EXPECT_EQ(Window(*session)->findChild<QWidget*>("nextButton"), nullptr);
    Window(*session)->OnCancel();
    ASSERT_TRUE(ProcessUntil([&] { return !session->CurrentMainWindow(); }));
}

}  // namespace
}  // namespace pigmora
