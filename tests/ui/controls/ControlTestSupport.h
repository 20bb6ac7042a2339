// Helpers of the control tests: a general filter over the fake host, a shown top-level window to
// hold a control, and mouse and key events sent through the window handle as the platform would
// deliver them.
#pragma once

#include <QPoint>
#include <QTest>
#include <QVariant>
#include <QVector>
#include <QWidget>
#include <memory>
#include <ostream>

#include "filter/GeneralFilter.h"
#include "tests/support/FakeHostAdapter.h"

QT_BEGIN_NAMESPACE
// Readable values in test failures.
inline void PrintTo(const QVariant& value, std::ostream* out) {
    *out << value.typeName() << "(" << value.toString().toStdString() << ")";
}
QT_END_NAMESPACE

namespace pigmora::test {

// The global filter (an empty one) with the fake host as its adapter, for one test.
class GeneralFilterScope {
public:
    GeneralFilterScope();
    ~GeneralFilterScope();
    FakeHostAdapter host;
    GeneralFilter& general() const { return *GeneralFilter::Instance(); }

private:
    IGeneralFilter* general_ = nullptr;
};

// A shown, active top-level window holding one widget in a layout.
class TestWindow {
public:
    explicit TestWindow(QWidget* content, int width = 360);
    QWidget* window() const { return window_.get(); }
    QWindow* handle() const;

private:
    std::unique_ptr<QWidget> window_;
};

// Mouse events on the window handle at a point of `widget` (its own coordinates).
void Press(QWidget* widget, QPoint at, Qt::KeyboardModifiers modifiers = {});
void Move(QWidget* widget, QPoint at);
void Release(QWidget* widget, QPoint at);
void Click(QWidget* widget, QPoint at, Qt::KeyboardModifiers modifiers = {});
void DoubleClick(QWidget* widget, QPoint at);
// A key press and release on the window handle of `widget`, which gets the focus first.
void Key(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = {});
void Type(QWidget* widget, const QString& text);

}  // namespace pigmora::test
