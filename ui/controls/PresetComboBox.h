// The combo box of a preset group: it always holds one item, the current preset's text, and
// its popup is the group's preset menu instead of a list. A click while the menu was left
// without a choice only closes that state, so the next click opens the menu again. GUI thread
// only.
#pragma once

#include <QComboBox>

class QMenu;

namespace pigmora {

class PresetComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit PresetComboBox(QMenu* menu, QWidget* parent = nullptr);

    void showPopup() override;
    void hidePopup() override;
    bool PopupShown() const { return m_PopupShown; }

private:
    QMenu* m_Menu;
    bool m_PopupShown = false;
};

}  // namespace pigmora
