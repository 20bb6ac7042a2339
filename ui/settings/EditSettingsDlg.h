// The dialog that names a setting (name, category, description) and the two questions asked
// around setting files: replacing one that exists and the failure to delete one. Their texts
// belong to the EditSettingsDlg translation context. GUI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QTextEdit;

namespace pigmora {

class EditSettingsDlg : public QDialog {
    Q_OBJECT

public:
    // showCategory false hides the category part.
    EditSettingsDlg(QWidget* parent, const QString& name, const QString& category,
                    const QStringList& categories, const QString& description, bool showCategory);
    ~EditSettingsDlg() override;

    QLineEdit* NameEdit() const { return nameEdit_; }
    QComboBox* CategoryBox() const { return categoryBox_; }
    QTextEdit* DescriptionEdit() const { return descriptionEdit_; }
    QString Name() const;
    QString Category() const;
    QString Description() const;

public slots:
    // Refuses an empty name and keeps the dialog open.
    void accept() override;

private:
    QLineEdit* nameEdit_;
    QComboBox* categoryBox_;
    QLabel* categoryLabel_;
    QTextEdit* descriptionEdit_;
};

// True when nothing exists at path or the user agrees to replace it; false on No.
bool ConfirmSettingOverwrite(QWidget* parent, const QString& path, const QString& name);
// True when nothing exists at path or it was removed; otherwise reports the failure.
bool DeleteSettingFile(QWidget* parent, const QString& path);

}  // namespace pigmora
