// Helpers of the settings tests: fresh factory and user folders with setting files, a general
// filter over a fake host, and an answerer for the boxes and dialogs the code under test runs.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "filter/GeneralFilter.h"
#include "filter/ParameterMap.h"
#include "platform/AppFolders.h"
#include "support/FakeHostAdapter.h"
#include "support/ScopedEnvironment.h"
#include "ui/settings/EditSettingsDlg.h"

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
                const QMessageBox::StandardButton answer = boxAnswer;
                QTimer::singleShot(0, box, [box, answer] { box->done(answer); });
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

// A general filter of the product over a fake host, with the settings roots in fresh folders:
// factory settings under factoryFolder, user settings under userFolder (both per filter).
class SettingsFixture {
public:
    SettingsFixture();
    ~SettingsFixture();

    // Writes a setting of the product's filter with one distinguishing value ('BEsi').
    QString WriteSetting(const QString& folder, const QString& category, const QString& name,
                         int brushSize, const QVariantMap& extraNames = {});
    GeneralFilter* Global() const { return GeneralFilter::Instance(); }

    QTemporaryDir common, user;
    ScopedEnvironment commonEnvironment{"PIGMORA_COMMON_APPDATA", common.path()};
    ScopedEnvironment userEnvironment{"PIGMORA_USER_APPDATA", user.path()};
    QString factoryRoot, userRoot, factoryFolder, userFolder;
    FakeHostAdapter host;
    IGeneralFilter* general = nullptr;
};

}  // namespace pigmora::test
