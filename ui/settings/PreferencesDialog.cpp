#include "ui/settings/PreferencesDialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QSettings>
#include <QVBoxLayout>

#include "ui/common/FilterDialogGroup.h"

namespace pigmora {

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("PreferencesDialog", text);
}

}  // namespace

PreferencesDialog::PreferencesDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Tr("Preferences"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Tr("There are no preferences to change yet."), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

PreferencesDialog::~PreferencesDialog() = default;

// No earlier version's settings exist in this build, so nothing is imported and nothing is
// reported; recording the run keeps the window from asking again at every start.
void PreferencesDialog::doUpdate() {
    QSettings settings;
    settings.beginGroup(FilterDialogGroup);
    settings.setValue(QStringLiteral("User Settings Imported"), true);
}

}  // namespace pigmora
