// The filter window as the program runs it: HostSession makes it through the installed factory
// in both modes, and its outcome reaches the host adapter.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "app/BaseGraphicsApplication.h"
#include "app/HostSession.h"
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
    EXPECT_TRUE(QFileInfo::exists(P("a-Pigmora.jpg")));
    EXPECT_TRUE(QFileInfo::exists(P("b-Pigmora.jpg")));
    EXPECT_EQ(FileBytes(a), aBytes);
    EXPECT_EQ(FileBytes(b), bBytes);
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
        auto session = Started({a}, closeButton ? "close" : "cancel");
        ASSERT_TRUE(
            ProcessUntil([&] { return Window(*session) && Window(*session)->isVisible(); }));
        if (closeButton)
            Window(*session)->close();
        else
            Window(*session)->OnCancel();
        ASSERT_TRUE(ProcessUntil([&] { return session->QuitWasRequested(); }));
        EXPECT_FALSE(session->CurrentMainWindow());
        EXPECT_FALSE(QFileInfo::exists(P("a-Pigmora.jpg")));
        EXPECT_TRUE(QSettings().value("FilterDialog/Pigmora/last used").toString().isEmpty());
    }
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
