#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <thread>

#include "app/QtAssertionCallback.h"
#include "image/AssertionReporter.h"

namespace pigmora {
namespace {

// Answers every assertion box that appears with the given button, and counts the boxes.
class BoxAnswerer {
public:
    explicit BoxAnswerer(QMessageBox::StandardButton button) : button_(button) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (box && box->isVisible() && box->property("answered").isNull()) {
                    box->setProperty("answered", true);
                    ++boxes;
                    lastText = box->text();
                    box->button(button_)->click();
                }
            }
        });
        timer_.start(5);
    }
    int boxes = 0;
    QString lastText;

private:
    QMessageBox::StandardButton button_;
    QTimer timer_;
};

// Runs the event loop until done() holds, for at most five seconds.
template <typename F>
bool ProcessUntil(F done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

class QtAssertionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        AssertionReporter::Instance().ResetForTests();
        AssertionReporter::Instance().SetCallback(QtAssertionCallback);
        AssertionReporter::Instance().SetDebuggerProbe([] { return false; });
        ResetQtAssertionCallbackForTests();
    }
    void TearDown() override {
        ResetQtAssertionCallbackForTests();
        AssertionReporter::Instance().ResetForTests();
    }
};

TEST_F(QtAssertionFixture, GuiThreadBoxStoresTheAnswer) {
    BoxAnswerer answerer(QMessageBox::No);
    int answer = 0;
    QtAssertionCallback("file.cpp", 42, "Paint", &answer);
    EXPECT_EQ(answer, QMessageBox::No);
    EXPECT_EQ(answerer.boxes, 1);
    EXPECT_EQ(answerer.lastText, "Assertion failed on line 42 in file file.cpp (function Paint).");
}

TEST_F(QtAssertionFixture, WorkerWaitsForTheUsersAnswerAndNoSilencesLaterOnes) {
    BoxAnswerer answerer(QMessageBox::No);
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        QtAssertionCallback("worker.cpp", 7, "Run", nullptr);
        returned = true;
    });
    EXPECT_TRUE(ProcessUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(answerer.boxes, 1);

    std::thread again([] { QtAssertionCallback("worker.cpp", 8, "Run", nullptr); });
    again.join();
    QApplication::processEvents();
    EXPECT_EQ(answerer.boxes, 1) << "after No nothing more is shown";
}

TEST_F(QtAssertionFixture, WorkerDoesNotDeadlockWhenTheGuiThreadWaitsForIt) {
    SetAssertionHandOverTimeout(100);
    // The GUI thread joins the worker without processing events, as a blocking wait on a
    // render task would; the worker must give up handing its report over.
    std::thread worker([] { QtAssertionCallback("render.cpp", 3, "Task", nullptr); });
    worker.join();
    // The request still reaches the GUI thread later; answer its box so nothing lingers.
    BoxAnswerer answerer(QMessageBox::Yes);
    EXPECT_TRUE(ProcessUntil([&] { return answerer.boxes == 1; }));
}

}  // namespace
}  // namespace pigmora
