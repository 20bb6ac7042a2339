/*
 * Shows a modal form for a setting's name, category and description, and adds two file helpers
 * that work without the form. The constructor builds the widgets, connects the radio buttons to
 * the fields they enable, and then lets SetCategory choose the starting button. After the dialog
 * is accepted, the caller reads the result through Name, Category and Description; nothing is
 * written to disk by the form itself. The free functions ask before a file is replaced and report
 * a failed deletion.
 */
#include "ui/common/EditSettingsDlg.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

#include "app/BaseGraphicsApplication.h"

namespace pigmora {

namespace {

// Gives the free functions below the same translation context as the dialog. Qt returns the source
// text when that context has no entry for it.
QString Tr(const char* text) {
    return QCoreApplication::translate("EditSettingsDlg", text);
}

}  // namespace

// A category missing from categories is not rejected but offered as a new one. With showCategory
// false the category box is hidden and Category() returns an empty string, whatever was passed in.
EditSettingsDlg::EditSettingsDlg(QWidget* parent, const QString& name, const QString& category,
                                 const QStringList& categories, const QString& description,
                                 bool showCategory)
    : QDialog(parent),
      noneButton(new QRadioButton(Tr("None"))),
      existingButton(new QRadioButton(Tr("Existing"))),
      newButton(new QRadioButton(Tr("New"))),
      categoryCombo(new QComboBox),
      newCategoryEdit(new QLineEdit),
      nameEdit(new QLineEdit(name)),
      descriptionEdit(new QTextEdit),
      categoryBox(new QGroupBox(Tr("Category"))) {
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(Tr("Settings Properties"));
    setModal(true);
    nameEdit->setObjectName(QStringLiteral("settingName"));
    categoryCombo->setObjectName(QStringLiteral("settingCategory"));
    descriptionEdit->setObjectName(QStringLiteral("settingDescription"));

    // The widgets were created without a parent; adding them to a layout hands them to the widget
    // that owns it. Sharing categoryBox as parent also makes the three radio buttons mutually
    // exclusive.
    auto* categoryGrid = new QGridLayout(categoryBox);
    categoryGrid->addWidget(noneButton, 0, 0);
    categoryGrid->addWidget(existingButton, 1, 0);
    categoryGrid->addWidget(categoryCombo, 1, 1, 1, 3);
    categoryGrid->addWidget(newButton, 2, 0);
    categoryGrid->addWidget(newCategoryEdit, 2, 1, 1, 3);

    auto* ok = new QPushButton(Tr("OK"));
    auto* cancel = new QPushButton(Tr("Cancel"));
    ok->setDefault(true);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(Tr("Setting Name:    ")), 0, 0);
    grid->addWidget(nameEdit, 0, 2, 1, 3);
    grid->addWidget(categoryBox, 1, 0, 1, 5);
    grid->addWidget(new QLabel(Tr("Description:     ")), 5, 0);
    grid->addWidget(descriptionEdit, 5, 2, 1, 3);
    grid->addWidget(ok, 7, 3);
    grid->addWidget(cancel, 7, 4);
    // Holds the dialog at its layout's preferred size, so the user cannot resize it and a hidden
    // category box leaves no gap.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(ok, &QPushButton::clicked, this, &EditSettingsDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &EditSettingsDlg::reject);
    // toggled fires both for the button switched off and for the one switched on; testing on lets
    // just the newly chosen button set the two fields. These connections must precede SetCategory,
    // whose setChecked call relies on them for the initial enabled state.
    connect(noneButton, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            categoryCombo->setEnabled(false);
            newCategoryEdit->setEnabled(false);
        }
    });
    connect(existingButton, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            categoryCombo->setEnabled(true);
            newCategoryEdit->setEnabled(false);
        }
    });
    connect(newButton, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            categoryCombo->setEnabled(false);
            newCategoryEdit->setEnabled(true);
        }
    });

    categoryCombo->addItems(categories);
    // With an empty list SetCategory can only end on None or New, and neither of them enables the
    // combo again.
    if (categories.isEmpty()) {
        categoryCombo->setEnabled(false);
        existingButton->setEnabled(false);
    }
    // Pasted formatting is dropped, in line with Description(), which returns plain text.
    descriptionEdit->setAcceptRichText(false);
    descriptionEdit->setPlainText(description);
    descriptionEdit->setMaximumHeight(70);
    // Needs the combo already filled, because it looks the category up there.
    SetCategory(category);
    categoryBox->setVisible(showCategory);

    nameEdit->setToolTip(
        Tr("You can edit the setting name here.\nThe setting name is displayed on the Settings "
           "tab."));
    categoryBox->setToolTip(
        Tr("You can change the category using these controls. You can select\nNone, use one of "
           "the existing categories or create a new one."));
    descriptionEdit->setToolTip(
        Tr("Enter the description of your setting here. It will be displayed as a tooltip\nwhen "
           "you hover your mouse over the setting on the Settings tab."));
    ok->setToolTip(Tr("Close the dialog and apply changes"));
    cancel->setToolTip(Tr("Close the dialog and discard changes"));

    // Selecting the whole name lets the first keystroke replace it.
    nameEdit->setFocus(Qt::TabFocusReason);
    nameEdit->selectAll();
}

EditSettingsDlg::~EditSettingsDlg() = default;

// Empty selects None, a listed category selects Existing, and anything else goes into the New
// field. The match is case-sensitive: with "Ink" listed, "ink" counts as new.
void EditSettingsDlg::SetCategory(const QString& category) {
    if (category.isEmpty()) {
        noneButton->setChecked(true);
        // Preselects the first entry in case the user switches to Existing; -1 is Qt's index for
        // no selection.
        categoryCombo->setCurrentIndex(categoryCombo->count() > 0 ? 0 : -1);
        return;
    }
    const int index = categoryCombo->findText(category, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        existingButton->setChecked(true);
        categoryCombo->setCurrentIndex(index);
    } else {
        newButton->setChecked(true);
        newCategoryEdit->setText(category);
    }
}

QString EditSettingsDlg::Name() const {
    return nameEdit->text();
}

QString EditSettingsDlg::Category() const {
    // isHidden reports just an explicit hide of the box. isVisible would also be false once the
    // dialog has closed, which is when callers usually read the result.
    if (categoryBox->isHidden() || noneButton->isChecked())
        return QString();
    if (existingButton->isChecked())
        return categoryCombo->currentText();
    return newCategoryEdit->text();
}

QString EditSettingsDlg::Description() const {
    return descriptionEdit->toPlainText();
}

// Overrides the slot that OK triggers. Returning before QDialog::accept keeps the dialog open with
// the user's entries intact.
void EditSettingsDlg::accept() {
    if (nameEdit->text().isEmpty()) {
        QMessageBox::critical(this, BaseGraphicsApplication::ProductName(),
                              Tr("The Name cannot be empty"));
        return;
    }
    QDialog::accept();
}

// The window is activated first because a widget gets keyboard focus only while its window is
// active.
void EditSettingsDlg::grabFocus() {
    activateWindow();
    nameEdit->setFocus(Qt::OtherFocusReason);
}

// True means the caller may write: either nothing exists at path or the user agreed. It only asks
// and leaves the file untouched; the message shows name, not path.
bool ConfirmSettingOverwrite(QWidget* parent, const QString& path, const QString& name) {
    if (!QFileInfo::exists(path))
        return true;
    QMessageBox box(QMessageBox::NoIcon, BaseGraphicsApplication::ProductName(),
                    Tr(" '%1' already exists. Would you like to replace it? This operation cannot "
                       "be undone")
                        .arg(name),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
    // Esc or closing the box counts as No, while Enter takes the default, Yes.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() != QMessageBox::No;
}

// A file that is already gone counts as success, and the || tries the removal only when the file
// exists. False comes back after the user has dismissed the error message.
bool DeleteSettingFile(QWidget* parent, const QString& path) {
    if (!QFileInfo::exists(path) || QFile::remove(path))
        return true;
    QMessageBox::critical(parent, BaseGraphicsApplication::ProductName(),
                          Tr("The file '%1' could not be deleted.\n Please make sure it is "
                             "writable and that is not opened by another process.")
                              .arg(path));
    return false;
}

}  // namespace pigmora
