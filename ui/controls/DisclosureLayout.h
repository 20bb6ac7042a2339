// A vertical layout with a disclosure button that opens and closes a section of controls.
// Widgets placed without the always-visible flag are hidden while the section is closed;
// opening shows every placed widget. The open state is stored at each change in the
// preferences, group "FilterDialog", key "Disclosure Control (<number in decimal>)", and a new
// section starts from it (closed when nothing is stored), so sections of one number share it.
// The button and the inner layout take their place through SetHeaderLayout. GUI thread only.
#pragma once

#include <QPointer>
#include <QVBoxLayout>
#include <QVector>

class QHBoxLayout;
class QToolButton;

namespace pigmora {

class DisclosureLayout : public QVBoxLayout {
    Q_OBJECT

public:
    explicit DisclosureLayout(int number);
    ~DisclosureLayout() override;

    // The header row: the given layout, then the button; below it the section.
    void SetHeaderLayout(QLayout* layout);
    void AddWidget(QWidget* widget, bool alwaysVisible);
    // Records the widget of each item; items without a widget (spacers, nested layouts) are
    // placed but not shown or hidden with the section.
    void AddLayout(QLayout* layout, bool alwaysVisible);
    void SetOpen(bool open);

    bool IsOpen() const { return m_Open; }
    int Number() const { return m_Number; }
    QToolButton* Button() const { return m_Button; }
    QVBoxLayout* Inner() const { return m_Inner; }

signals:
    void disclosureClicked(bool open);

protected slots:
    void OpenControlsButtonClicked();

private:
    void Place(QWidget* widget, bool alwaysVisible);

    int m_Number;
    QToolButton* m_Button;
    QHBoxLayout* m_Header = nullptr;
    QVBoxLayout* m_Inner;
    bool m_Open = false;
    QVector<QPointer<QWidget>> m_Widgets;  // not owned; a deleted widget is skipped
    QVector<bool> m_AlwaysVisible;
    int m_TopMargin = 8;
};

}  // namespace pigmora
