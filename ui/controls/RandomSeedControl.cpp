/*
 * Lets the user draw or type a seed and reports it as a parameter value with an undo step. A drawn
 * seed is written to the edit and reported at once. A typed one is taken by OnValueChanged, which
 * the event filter on the edit calls on focus loss, Return or Enter.
 */
#include "ui/controls/RandomSeedControl.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "filter/GeneralFilter.h"

namespace pigmora {

RandomSeedControl::RandomSeedControl(int key, std::optional<int> generatorSeed)
    : ParameterControl(key), button_(new QPushButton(tr("Random Seed"))), edit_(new QLineEdit) {
    if (generatorSeed)
        generator_.SetSeed(*generatorSeed);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Maximum);
    setToolTip(tr("Controls the random aspect of the filter"));
    edit_->setReadOnly(false);
    // The validator blocks letters but lets an empty text or 0 stand as unfinished input, so
    // OnValueChanged still has to check the range.
    edit_->setValidator(new QIntValidator(kLowest, kHighest, edit_));
    edit_->setMaxLength(4);
    edit_->installEventFilter(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button_);
    layout->addWidget(edit_);
    layout->addStretch();
    connect(button_, &QPushButton::clicked, this, &RandomSeedControl::OnButtonPressed);
}

void RandomSeedControl::OnButtonPressed() {
    // The upper bound is passed as 10000 so that 9999 can be drawn too.
    const int seed = generator_.NextIntInRange(kLowest, kHighest + 1);
    edit_->setText(QString::number(seed));
    emit ValueChanged(key_, seed);
    emit AddUndoStep();
}

bool RandomSeedControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_) {
        const QEvent::Type type = event->type();
        if (type == QEvent::FocusOut)
            OnValueChanged();
        if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Return takes the typed seed; the window's Return shortcut (OK) must not see
                // it, so the override is claimed.
                if (type == QEvent::ShortcutOverride) {
                    event->accept();
                    return true;
                }
                OnValueChanged();
            }
        }
    }
    return ParameterControl::eventFilter(watched, event);
}

void RandomSeedControl::OnValueChanged() {
    bool ok = false;
    int n = edit_->text().toInt(&ok, 10);
    // Unreadable text counts as 0, falls below kLowest and is replaced by "1".
    if (!ok)
        n = 0;
    if (n < kLowest) {
        edit_->setText(QString::number(kLowest));
        return;
    }
    if (n > kHighest) {
        edit_->setText(QString::number(kHighest));
        return;
    }
    const GeneralFilter* general = GeneralFilter::Instance();
    // Return followed by leaving the edit runs this twice; the second run finds the seed already
    // stored and stays silent. Without a filter instance the comparison is with 0, which no valid
    // seed equals, so each valid seed is reported.
    const int stored = general ? general->parameters.value(key_).toInt() : 0;
    if (n != stored) {
        emit ValueChanged(key_, n);
        emit AddUndoStep();
    }
}

void RandomSeedControl::SetValueWithKey(int in_key, QVariant val) {
    if (in_key == key_)
        edit_->setText(QStringLiteral("%1").arg(val.toInt()));
}

}  // namespace pigmora
