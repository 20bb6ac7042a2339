#include "ui/controls/DisclosureLayout.h"

#include <QFile>
#include <QHBoxLayout>
#include <QSettings>
#include <QToolButton>

#include "ui/common/FilterDialogGroup.h"
#include "ui/controls/ControlSettings.h"

namespace pigmora {
namespace {
const char kClosedIcon[] = ":/icons/disclosure_closed.png";
const char kOpenedIcon[] = ":/icons/disclosure_opened.png";
// The button shows the state's icon; without the icon resource, an arrow in its place keeps
// the button visible and within reach.
void ShowState(QToolButton* button, bool open) {
    const QString icon = open ? kOpenedIcon : kClosedIcon;
    if (QFile::exists(icon)) {
        button->setIcon(QIcon(icon));
        button->setArrowType(Qt::NoArrow);
    } else {
        button->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    }
}

}  // namespace

DisclosureLayout::DisclosureLayout(int number)
    : m_Number(number), m_Button(new QToolButton), m_Inner(new QVBoxLayout) {
    m_Inner->setContentsMargins(25, m_TopMargin, 5, 0);
    m_Button->setObjectName("DisclosureButton");
    m_Button->setContentsMargins(0, 0, 0, 0);
    m_Button->setIconSize(QSize(12, 12));
    m_Button->setAutoRaise(true);
    ShowState(m_Button, false);
    connect(m_Button, &QToolButton::clicked, this, &DisclosureLayout::OpenControlsButtonClicked);

    QSettings settings;
    settings.beginGroup(FilterDialogGroup);
    const bool open = settings.value(DisclosureControlSettingKey(m_Number), false).toBool();
    settings.endGroup();
    SetOpen(open);
}

DisclosureLayout::~DisclosureLayout() {
    // A button never placed in a layout has no parent to free it.
    if (!m_Button->parent())
        delete m_Button;
    if (!m_Inner->parent())
        delete m_Inner;
}

void DisclosureLayout::SetHeaderLayout(QLayout* layout) {
    m_Header = new QHBoxLayout;
    m_Header->addLayout(layout);
    m_Header->addWidget(m_Button);
    addLayout(m_Header);
    addLayout(m_Inner);
}

void DisclosureLayout::Place(QWidget* widget, bool alwaysVisible) {
    m_AlwaysVisible.append(alwaysVisible);
    m_Widgets.append(widget);
    if (!m_Open && !alwaysVisible)
        widget->hide();
}

void DisclosureLayout::AddWidget(QWidget* widget, bool alwaysVisible) {
    m_Inner->addWidget(widget);
    Place(widget, alwaysVisible);
}

void DisclosureLayout::AddLayout(QLayout* layout, bool alwaysVisible) {
    m_Inner->addLayout(layout);
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* widget = layout->itemAt(i)->widget())
            Place(widget, alwaysVisible);
}

void DisclosureLayout::SetOpen(bool open) {
    m_Open = open;
    if (m_Open) {
        ShowState(m_Button, true);
        for (QWidget* widget : m_Widgets)
            if (widget)
                widget->show();
    } else {
        ShowState(m_Button, false);
        for (int i = 0; i < m_Widgets.size(); ++i)
            if (!m_AlwaysVisible[i] && m_Widgets[i])
                m_Widgets[i]->hide();
    }
    QSettings settings;
    settings.beginGroup(FilterDialogGroup);
    // Every write makes the preferences file be written again when the settings object goes;
    // a window of sixteen sections starting from their stored states would write it sixteen
    // times for nothing.
    const QString key = DisclosureControlSettingKey(m_Number);
    const QVariant stored = settings.value(key);
    if (!stored.isValid() || stored.toBool() != m_Open)
        settings.setValue(key, m_Open);
    settings.endGroup();
}

void DisclosureLayout::OpenControlsButtonClicked() {
    SetOpen(!m_Open);
    emit disclosureClicked(m_Open);
}

}  // namespace pigmora
