// The zoom commands of the window as the program opens it on a photo: each keeps the part of
// the photo in the middle of the view where it was.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "app/BaseGraphicsApplication.h"
#include "app/HostSession.h"
#include "render/Pigmora.h"
#include "tests/app/AppTestSupport.h"
#include "tests/render/TestMedium.h"
#include "ui/preview/PreviewView.h"
#include "ui/window/FilterWindow.h"
#include "ui/window/ZoomLineEdit.h"

namespace pigmora {
namespace {

using test::ProcessUntil;

class ZoomCentreTest : public test::SessionTestFrame {
protected:
    void SetUp() override {
        SessionTestFrame::SetUp();
        BaseGraphicsApplication::Instance()->SetMainWindowFactory(FilterWindowFactory());
    }
    void TearDown() override {
        BaseGraphicsApplication::Instance()->SetMainWindowFactory({});
        SessionTestFrame::TearDown();
    }
    static QPointF Middle(const PreviewView& view) {
        const QWidget* port = view.viewport();
        return view.mapToScene(QPoint(port->width() / 2, port->height() / 2));
    }

    test::TestMediumRegistration medium_;
    QTemporaryDir dir_;
};

// The window opens fitted. The photo is wider than the view at the zooms asked for and lower
// than it, so it can scroll only sideways: a jump shows as the middle moving along (to the left
// edge, as it did), while up and down the photo stays centred in the view.
TEST_F(ZoomCentreTest, OneToOneATypedZoomAndAListPickKeepTheMiddleOfTheView) {
    struct Way {
        const char* name;
        double zoom;
        std::function<void(FilterWindow&)> act;
    };
    const QList<Way> ways = {
        {"the 1:1 button", 1.0,
         [](FilterWindow& window) {
             for (auto* button : window.findChildren<QToolButton*>())
                 if (button->defaultAction() && button->defaultAction()->text() == "1:1")
                     QTest::mouseClick(button, Qt::LeftButton);
         }},
        {"a zoom typed into the box", 0.75,
         [](FilterWindow& window) {
             auto* edit = window.findChild<ZoomLineEdit*>();
             QTest::mouseClick(edit, Qt::LeftButton);
             edit->selectAll();
             QTest::keyClicks(edit, "75");
             QTest::keyClick(edit, Qt::Key_Return);
         }},
        {"a pick from the box's list", 1.0,
         [](FilterWindow& window) {
             auto* combo = window.findChild<QComboBox*>("zoomCombo");
             combo->showPopup();
             QAbstractItemView* list = combo->view();
             ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
             const QModelIndex item = combo->model()->index(combo->findText("100%"), 0);
             list->scrollTo(item);
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                               list->visualRect(item).center());
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const QString photo = test::CopyPhoto(dir_, "rocket.jpg", "a.jpg");
        const QByteArray key = QByteArray::number(&way - ways.data());
        auto session = test::StartSession("PigmoraZoomCentreTest", key, out_, err_, {photo});
        const auto shown = [&] {
            return qobject_cast<FilterWindow*>(session->CurrentMainWindow().get());
        };
        ASSERT_TRUE(ProcessUntil([&] { return shown() && shown()->isVisible(); }));
        FilterWindow* window = shown();
        auto* view = window->findChild<PreviewView*>();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(ProcessUntil([&] { return view->ZoomLevel() < 0.5; }));
        const double before = view->ZoomLevel();
        const QPointF middle = Middle(*view);
        ASSERT_GT(view->sceneRect().width() * way.zoom, view->viewport()->width());
        ASSERT_LT(view->sceneRect().height() * way.zoom, view->viewport()->height());

        way.act(*window);
        ASSERT_TRUE(ProcessUntil([&] { return view->ZoomLevel() == way.zoom; }));
        // Within two screen pixels of the fitted view, where one pixel spans many of the photo.
        const double slack = 2 / before;
        EXPECT_NEAR(Middle(*view).x(), middle.x(), slack);

        window->OnCancel();
        ASSERT_TRUE(ProcessUntil([&] { return !session->CurrentMainWindow(); }));
    }
}

}  // namespace
}  // namespace pigmora
