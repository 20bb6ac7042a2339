// Speed of the filter window where the user feels it: a slider dragged over a large batch
// (every step goes to the map, the title, the redraw clock and the unvisited images), the GUI
// stall of one thumbnail of a large photo (load, reduce, render), and showing the window.
// A Qt Test benchmark program; ctest does not run it. Run it with -iterations N or let
// QBENCHMARK choose.
#include <QApplication>
#include <QTest>

#include "app/BaseGraphicsApplication.h"
#include "app/StandaloneHostAdapter.h"
#include "filter/GeneralFilter.h"
#include "render/Pigmora.h"
#include "styles/Media.h"
#include "tests/support/TemporaryUserFolders.h"
#include "tests/ui/window/FakeBatchHost.h"
#include "ui/preview/MultipleThumbnailsWidget.h"
#include "ui/window/FilterWindow.h"

namespace pigmora {

namespace {

class BenchWindow : public FilterWindow {
public:
    using FilterWindow::FilterWindow;
    using FilterWindow::m_RedrawTimer;
    using FilterWindow::m_ThumbnailStrip;
    using FilterWindow::UpdateThumbnails;
};

struct OpenWindow {
    IGeneralFilter* general = nullptr;
    std::unique_ptr<BenchWindow> window;
    explicit OpenWindow(IHostAdapter* host) {
        general = CreateGeneralFilter(host, 0);
        window = std::make_unique<BenchWindow>();
        window->PrepareForDisplay();
        window->show();
        QTest::qWaitForWindowExposed(window.get());
        QApplication::processEvents();
        window->m_RedrawTimer.stop();
    }
    ~OpenWindow() {
        window.reset();
        DeleteGeneralFilter(general);
    }
};

}  // namespace

class WindowBenchmarks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        InstallPigmoraFilterMaker();
        RegisterMedia();
    }

    void DragOver200BatchImages() {
        test::FakeBatchHost host(200);
        OpenWindow open(&host);
        int value = 0;
        QBENCHMARK {
            for (int step = 0; step < 100; ++step)
                open.window->OnUIParameterChanged("Intn"_key, ++value % 100);
        }
    }

    void ThumbnailOfALargePhoto_data() {
        QTest::addColumn<QString>("photo");
        QTest::newRow("16 MP photo")
            << QStringLiteral(PIGMORA_TESTDATA_DIR "/large/seeding_by_Clements_Engelhardt.jpg");
        QTest::newRow("24 MP synthetic") << QString();
    }
    // The first render of a thumbnail, which loads and reduces the image: the longest time the
    // GUI waits for one redraw tick.
    void ThumbnailOfALargePhoto() {
        QFETCH(QString, photo);
        std::unique_ptr<IHostAdapter> host;
        if (photo.isEmpty()) {
            host = std::make_unique<test::FakeBatchHost>(
                2, test::FakeImageOptions{.width = 6000, .height = 4000});
        } else {
            auto standalone = std::make_unique<StandaloneHostAdapter>();
            standalone->AddFiles(
                {photo, QStringLiteral(PIGMORA_TESTDATA_DIR "/photos/chelsea.jpg")});
            host = std::move(standalone);
        }
        OpenWindow open(host.get());
        const int first = host->GetImageIDs().value(0);
        QBENCHMARK {
            // Forget the reduced copy, so each run loads the whole image again.
            open.window->StoreImageRecord(first, BatchImageRecord());
            while (open.window->m_ThumbnailStrip->TakeNearestPendingImage() >= 0) {
            }
            open.window->m_ThumbnailStrip->QueueThumbnail(first);
            open.window->UpdateThumbnails();
        }
    }

    void ShowTheWindow() {
        test::FakeBatchHost host(3);
        IGeneralFilter* general = CreateGeneralFilter(&host, 0);
        QBENCHMARK {
            BenchWindow window;
            window.PrepareForDisplay();
            window.show();
            QTest::qWaitForWindowExposed(&window);
            QApplication::processEvents();
        }
        DeleteGeneralFilter(general);
    }
};

}  // namespace pigmora

int main(int argc, char** argv) {
    const auto home = pigmora::test::UseTemporaryUserFolders(PIGMORA_FACTORY_DATA_DIR);
    pigmora::BaseGraphicsApplication app(argc, argv);
    pigmora::WindowBenchmarks benchmarks;
    return QTest::qExec(&benchmarks, argc, argv);
}

#include "WindowBenchmarks.moc"
