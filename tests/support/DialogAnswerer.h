// Answers the message boxes and setting dialogs that code under test runs modally, from the
// event loop, so that a test can call a slot that asks and check what was asked.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>

#include "ui/common/EditSettingsDlg.h"

namespace pigmora::test {

// Answers message boxes with `boxAnswer` and edit dialogs through `editDialog` (accepting
// them when it is empty), keeping the boxes' texts.
class DialogAnswerer {
public:
    DialogAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
        timer_.start(5);
    }
    QMessageBox::StandardButton boxAnswer = QMessageBox::Yes;
    std::function<void(EditSettingsDlg*)> editDialog;
    QStringList boxTexts;
    QList<QMessageBox::Icon> boxIcons;
    int editDialogs = 0;

private:
    // Answers from the event loop, not from inside the timer's slot: an answer may open a box
    // of its own, which the timer must be free to answer.
    void Answer() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || w->property("answered").toBool())
                continue;
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                box->setProperty("answered", true);
                boxTexts.append(box->text());
                boxIcons.append(box->icon());
                const QMessageBox::StandardButton answer = boxAnswer;
                QTimer::singleShot(0, box, [box, answer] {
                    // Escape goes through the box's own key handling, as a user's press does.
                    if (answer == QMessageBox::Escape) {
                        QTest::keyClick(box, Qt::Key_Escape);
                    } else {
                        box->done(answer);
                    }
                });
            } else if (auto* dialog = qobject_cast<EditSettingsDlg*>(w)) {
                dialog->setProperty("answered", true);
                ++editDialogs;
                QTimer::singleShot(0, dialog, [this, dialog] {
                    if (editDialog)
                        editDialog(dialog);
                    else
                        dialog->accept();
                });
            }
        }
    }
    QTimer timer_;
};

}  // namespace pigmora::test
