// Speed of the filter window where the user feels it: a slider dragged over a large batch
// (every step goes to the map, the title, the redraw clock and the unvisited images), the GUI
// stall of one thumbnail of a large photo (load, reduce, render), showing the window, and the
// memory the undo list holds while a mask grows stroke by stroke.
// A Qt Test benchmark program; ctest does not run it. Run it with -iterations N or let
// QBENCHMARK choose.
#include <malloc.h>

#include <QApplication>
#include <QTest>
#include <limits>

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
    using FilterWindow::m_UndoMemoryBudget;
    using FilterWindow::m_UndoSteps;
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
        if (!QTest::qWaitForWindowExposed(window.get())) {
            qFatal("the window was never shown");
        }
        QApplication::processEvents();
        window->m_RedrawTimer.stop();
    }
    ~OpenWindow() {
        window.reset();
        DeleteGeneralFilter(general);
    }
};

// One painted stroke as the mask text holds it: size, feather, flow, point count, then the
// points of a one-second drag sampled at 100 Hz, six significant digits each.
QString Stroke(int index) {
    QString stroke = QStringLiteral(" 0.0312 0.5 1 100");
    for (int p = 0; p < 100; ++p) {
        const double x = 0.05 + 0.9 * ((index * 37 + p * 7) % 1000) / 1000.0 + 1e-7 * index;
        const double y = 0.05 + 0.9 * ((index * 53 + p * 11) % 1000) / 1000.0 + 1e-7 * p;
        stroke += QStringLiteral(" %1 %2").arg(x).arg(y);
    }
    return stroke;
}

qint64 HeapInUse() {
    return qint64(mallinfo2().uordblks);
}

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

    void UndoListOf500GrowingMaskSteps_data() {
        QTest::addColumn<bool>("bounded");
        QTest::newRow("unbounded") << false;
        QTest::newRow("bounded by memory") << true;
    }
    // 500 finished strokes on one mask, each step the whole map with the mask one stroke
    // longer: the heap the undo list holds afterwards, reported as bytes allocated.
    void UndoListOf500GrowingMaskSteps() {
        QFETCH(bool, bounded);
        test::FakeBatchHost host(1);
        OpenWindow open(&host);
        if (!bounded)
            open.window->m_UndoMemoryBudget = std::numeric_limits<qint64>::max();
        QString mask;
        for (int i = 0; i < 500; ++i)
            mask += Stroke(i);
        qint64 held = 0;
        int steps = 0;
        QBENCHMARK_ONCE {
            const qint64 before = HeapInUse();
            int length = 0;
            for (int i = 1; i <= 500; ++i) {
                length += Stroke(i - 1).size();
                open.window->OnUIParameterChanged(
                    "PBm1"_key, QString::number(i) + QStringView(mask).left(length).toString());
                open.window->AddStepToUndoStack();
            }
            held = HeapInUse() - before;
            steps = int(open.window->m_UndoSteps.size());
        }
        QTest::setBenchmarkResult(qreal(held), QTest::BytesAllocated);
        qInfo("%d steps kept, %.1f MB held", steps, held / 1048576.0);
    }

    void ShowTheWindow() {
        test::FakeBatchHost host(3);
        IGeneralFilter* general = CreateGeneralFilter(&host, 0);
        QBENCHMARK {
            BenchWindow window;
            window.PrepareForDisplay();
            window.show();
            if (!QTest::qWaitForWindowExposed(&window)) {
                qFatal("the window was never shown");
            }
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
