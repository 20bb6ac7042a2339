// The dialog that names a setting or a preset (name, category, description) and the two
// questions asked around setting files: replacing one that exists and the failure to delete
// one. Their texts belong to the EditSettingsDlg translation context and every box carries
// the product name as its caption. The caller runs the dialog with exec() and reads the fields
// afterwards. GUI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QTextEdit;

namespace pigmora {

class EditSettingsDlg : public QDialog {
    Q_OBJECT

public:
    // categories fill the category list in the given order; showCategory false hides the
    // whole category part (the presets have no categories).
    EditSettingsDlg(QWidget* parent, const QString& name, const QString& category,
                    const QStringList& categories, const QString& description, bool showCategory);
    ~EditSettingsDlg() override;

    QLineEdit* NameEdit() const { return nameEdit; }
    QComboBox* CategoryBox() const { return categoryCombo; }
    QLineEdit* NewCategoryEdit() const { return newCategoryEdit; }
    QTextEdit* DescriptionEdit() const { return descriptionEdit; }
    QRadioButton* NoneButton() const { return noneButton; }
    QRadioButton* ExistingButton() const { return existingButton; }
    QRadioButton* NewButton() const { return newButton; }
    QString Name() const;
    // The chosen category: empty for "None" or a hidden category part, the listed one for
    // "Existing", the typed one for "New".
    QString Category() const;
    QString Description() const;
    // Chooses a category as the dialog does on opening: empty is "None", a listed one is
    // "Existing" with that entry, any other is "New" with the text typed in.
    void SetCategory(const QString& category);

public slots:
    // Refuses an empty name and keeps the dialog open.
    void accept() override;
    void grabFocus();

private:
    QRadioButton* noneButton;
    QRadioButton* existingButton;
    QRadioButton* newButton;
    QComboBox* categoryCombo;
    QLineEdit* newCategoryEdit;
    QLineEdit* nameEdit;
    QTextEdit* descriptionEdit;
    QGroupBox* categoryBox;
};

// True when nothing exists at path or the user agrees to replace it; false on No or Escape.
bool ConfirmSettingOverwrite(QWidget* parent, const QString& path, const QString& name);
// True when nothing exists at path afterwards; otherwise reports the failure and gives false.
bool DeleteSettingFile(QWidget* parent, const QString& path);

}  // namespace pigmora
