// A titled group of mutually exclusive radio buttons in a grid of columns x rows, each button
// carrying an int value. Buttons fill the grid row by row; once every cell is taken, further
// buttons are not created. A pushed value without a button changes nothing.
#pragma once

#include <QMap>

#include "ui/controls/ParameterControl.h"

class QGridLayout;
class QGroupBox;
class QRadioButton;

namespace pigmora {

class RadioGroupControl : public ParameterControl {
    Q_OBJECT

public:
    RadioGroupControl(int key, const QString& label, const QString& toolTip, int columns, int rows);

    // Null when the grid is full.
    QRadioButton* AddButton(int value, const QString& text);
    const QMap<int, QRadioButton*>& Buttons() const { return buttons_; }

signals:
    void AddUndoStep();

public slots:
    void SetValueWithKey(int in_key, QVariant val) override;
    void selectionChanged(bool checked);

private:
    QMap<int, QRadioButton*> buttons_;
    int columns_;
    int rows_;
    QGroupBox* group_;
    QGridLayout* grid_;
};

}  // namespace pigmora
