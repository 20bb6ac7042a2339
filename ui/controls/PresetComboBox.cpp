#include "ui/controls/PresetComboBox.h"

#include <QMenu>

namespace pigmora {

PresetComboBox::PresetComboBox(QMenu* menu, QWidget* parent) : QComboBox(parent), m_Menu(menu) {}

void PresetComboBox::showPopup() {
    if (m_PopupShown) {
        m_PopupShown = false;
        return;
    }
    m_PopupShown = true;
    // Below the combo, its lower left corner at the menu's top left.
    m_Menu->exec(mapToGlobal(QPoint(0, height())));
}

void PresetComboBox::hidePopup() {
    m_PopupShown = false;
}

}  // namespace pigmora
