// The random seed of the render: a button that draws a new seed (1..9999) and an edit that
// takes one typed in. Leaving the edit corrects an out-of-range text to "1" or "9999" without
// reporting it, and reports a valid seed only when it differs from the global map's value.
// Return and Enter in the edit finish it the same way and leave the window open.
#pragma once

#include <optional>

#include "image/RandomGenerator.h"
#include "ui/controls/ParameterControl.h"

class QLineEdit;
class QPushButton;

namespace pigmora {

class RandomSeedControl : public ParameterControl {
    Q_OBJECT

public:
    // The generator is seeded from the time unless generatorSeed is given (tests).
    explicit RandomSeedControl(int key, std::optional<int> generatorSeed = std::nullopt);

    QPushButton* Button() const { return button_; }
    QLineEdit* Edit() const { return edit_; }

signals:
    void AddUndoStep();

public slots:
    void SetValueWithKey(int in_key, QVariant val) override;
    virtual void OnValueChanged();
    void OnButtonPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The seeds the edit accepts; a draw covers the same range, so a drawn seed is always
    // the one shown after the field is left.
    static constexpr int kLowest = 1;
    static constexpr int kHighest = 9999;
    QPushButton* button_;
    QLineEdit* edit_;
    RandomGenerator generator_;
};

}  // namespace pigmora
