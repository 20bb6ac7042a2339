/*
 * Collects a setting's name, category and description in a modal form, and asks or reports through
 * message boxes about the file behind a setting. The caller runs the dialog and then reads Name,
 * Category and Description, which take their values straight from the widgets and so still answer
 * after the dialog has closed. The two free functions keep no state, and for both a result of true
 * means that the caller may go on.
 */
#include "ui/settings/EditSettingsDlg.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/BaseGraphicsApplication.h"

namespace pigmora {

namespace {

// The free functions below are not QObject members and have no tr() of their own, so the context
// is named by hand.
QString Tr(const char* text) {
    return QCoreApplication::translate("EditSettingsDlg", text);
}

}  // namespace

EditSettingsDlg::EditSettingsDlg(QWidget* parent, const QString& name, const QString& category,
                                 const QStringList& categories, const QString& description,
                                 bool showCategory)
    : QDialog(parent),
      nameEdit_(new QLineEdit(name, this)),
      categoryBox_(new QComboBox(this)),
      categoryLabel_(new QLabel(Tr("Category:"), this)),
      descriptionEdit_(new QTextEdit(this)) {
    setWindowTitle(Tr("Settings Properties"));
    setModal(true);
    nameEdit_->setObjectName(QStringLiteral("settingName"));
    categoryBox_->setObjectName(QStringLiteral("settingCategory"));
    descriptionEdit_->setObjectName(QStringLiteral("settingDescription"));
    // Has to come before setCurrentText: a box that is not editable ignores a text missing from
    // its items, while an editable one shows it.
    categoryBox_->setEditable(true);
    categoryBox_->addItems(categories);
    categoryBox_->setCurrentText(category);
    descriptionEdit_->setPlainText(description);
    descriptionEdit_->setAcceptRichText(false);

    auto* form = new QFormLayout;
    form->addRow(Tr("Setting Name:    "), nameEdit_);
    form->addRow(categoryLabel_, categoryBox_);
    form->addRow(Tr("Description:     "), descriptionEdit_);
    categoryLabel_->setVisible(showCategory);
    categoryBox_->setVisible(showCategory);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &EditSettingsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &EditSettingsDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    nameEdit_->selectAll();
    nameEdit_->setFocus();
}

EditSettingsDlg::~EditSettingsDlg() = default;

QString EditSettingsDlg::Name() const {
    return nameEdit_->text();
}

// isVisibleTo tells whether the box would show if the dialog did, so the answer also holds after
// closing, when isVisible is false. A box hidden by showCategory gives an empty string, even if
// the constructor was passed a category.
QString EditSettingsDlg::Category() const {
    return categoryBox_->isVisibleTo(this) ? categoryBox_->currentText() : QString();
}

QString EditSettingsDlg::Description() const {
    return descriptionEdit_->toPlainText();
}

// The trimmed text is only tested, not stored: "   " is refused, while " Sky " passes and Name()
// returns it with its spaces.
void EditSettingsDlg::accept() {
    if (nameEdit_->text().trimmed().isEmpty()) {
        QMessageBox::warning(this, BaseGraphicsApplication::ProductName(),
                             Tr("The Name cannot be empty"));
        return;
    }
    QDialog::accept();
}

bool ConfirmSettingOverwrite(QWidget* parent, const QString& path, const QString& name) {
    if (!QFile::exists(path))
        return true;
    QMessageBox box(QMessageBox::Question, BaseGraphicsApplication::ProductName(),
                    Tr(" '%1' already exists. Would you like to replace it? This operation cannot "
                       "be undone")
                        .arg(name),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
    // Escape gives No as well, since No is the one button with a rejecting role.
    return box.exec() != QMessageBox::No;
}

// The removal is tried only on a file that exists; one already missing counts as success, so a
// caller can drop its own record of it.
bool DeleteSettingFile(QWidget* parent, const QString& path) {
    if (!QFile::exists(path) || QFile::remove(path))
        return true;
    QMessageBox box(QMessageBox::Critical, BaseGraphicsApplication::ProductName(),
                    Tr("The file '%1' could not be deleted.\n Please make sure it is writable and "
                       "that is not opened by another process.")
                        .arg(path),
                    QMessageBox::Ok, parent);
    box.exec();
    return false;
}

}  // namespace pigmora
