/*
 * Sets up what a control needs to run in a test and drives it with synthetic input. A scope
 * registers a maker of empty filters, builds the general filter on its fake host and deletes it at
 * the end; a test window shows a widget and waits until it is active. The input helpers turn a
 * point of a widget into one of its top-level window and send the event to that window's handle,
 * so Qt finds the receiver itself. The widget must therefore be in a shown window, or there is no
 * handle.
 */
#include "tests/ui/controls/ControlTestSupport.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWindow>

#include "filter/Filter.h"
#include "filter/FilterFactory.h"

namespace pigmora::test {
namespace {

// A filter without parameters: the controls only need the global map and the host.
class EmptyFilter : public Filter {
public:
    EmptyFilter() : Filter(0) {}
    QString GetScopeName() const override { return QStringLiteral("Test"); }
    void InitParameters() override {}
    QString GetFilterID() const override { return QStringLiteral("ControlTest"); }
    QString GetPreviousVersionSettingsFolder(const QString&) const override { return {}; }
};

std::shared_ptr<Filter> MakeEmptyFilter(int) {
    return std::make_shared<EmptyFilter>();
}

QWindow* HandleOf(QWidget* widget) {
    return widget->window()->windowHandle();
}

QPoint InWindow(QWidget* widget, QPoint at) {
    return widget->mapTo(widget->window(), at);
}

}  // namespace

GeneralFilterScope::GeneralFilterScope() {
    // Set before the general filter is created, so that a filter made on the way is an empty one.
    SetFilterMaker(&MakeEmptyFilter);
    general_ = CreateGeneralFilter(&host, 0);
}

GeneralFilterScope::~GeneralFilterScope() {
    DeleteGeneralFilter(general_);
}

TestWindow::TestWindow(QWidget* content, int width) : window_(std::make_unique<QWidget>()) {
    auto* layout = new QVBoxLayout(window_.get());
    // The layout makes the content a child of the window, which deletes it at the end.
    layout->addWidget(content);
    window_->resize(width, window_->sizeHint().height());
    window_->show();
    window_->activateWindow();
    if (!QTest::qWaitForWindowActive(window_.get()))
        qWarning("test window not active");
}

QWindow* TestWindow::handle() const {
    return window_->windowHandle();
}

void Press(QWidget* widget, QPoint at, Qt::KeyboardModifiers modifiers) {
    QTest::mousePress(HandleOf(widget), Qt::LeftButton, modifiers, InWindow(widget, at));
}

void Move(QWidget* widget, QPoint at) {
    // QTest remembers the buttons it pressed, so a move between press and release drags.
    QTest::mouseMove(HandleOf(widget), InWindow(widget, at));
}

void Release(QWidget* widget, QPoint at) {
    QTest::mouseRelease(HandleOf(widget), Qt::LeftButton, {}, InWindow(widget, at));
}

void Click(QWidget* widget, QPoint at, Qt::KeyboardModifiers modifiers) {
    QTest::mouseClick(HandleOf(widget), Qt::LeftButton, modifiers, InWindow(widget, at));
}

void DoubleClick(QWidget* widget, QPoint at) {
    QTest::mouseDClick(HandleOf(widget), Qt::LeftButton, {}, InWindow(widget, at));
}

void Key(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    widget->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(HandleOf(widget), key, modifiers);
}

void Type(QWidget* widget, const QString& text) {
    widget->setFocus(Qt::OtherFocusReason);
    // toLatin1() gives 0 for a character outside Latin-1, so the text must stay within that set.
    for (const QChar c : text)
        QTest::keyClick(HandleOf(widget), c.toLatin1());
}

}  // namespace pigmora::test
