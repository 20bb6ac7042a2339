// The preferences dialog and the one-time import of the previous version's user settings.
// GUI thread only.
#pragma once

#include <QDialog>

namespace pigmora {

class PreferencesDialog : public QDialog {
    Q_OBJECT

public:
    explicit PreferencesDialog(QWidget* parent = nullptr);
    ~PreferencesDialog() override;

    // Imports the previous version's user settings, reports what it did when there was
    // anything to import, and records the import ("User Settings Imported" in the filter
    // dialog group) so that it runs once.
    void doUpdate();

signals:
    void newUserSettingsAdded();
};

}  // namespace pigmora
