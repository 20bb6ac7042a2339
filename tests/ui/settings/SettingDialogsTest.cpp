// The setting edit dialog and the questions asked around setting files.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include "platform/AppFolders.h"
#include "tests/ui/settings/SettingsTestSupport.h"
#include "ui/common/EditSettingsDlg.h"

namespace pigmora {
namespace {

// The dialog is shown without exec(), and accept() is called directly, so isVisible() and result()
// tell whether it was refused.
TEST(EditSettingsDlg, RefusesAnEmptyNameAndStaysOpen) {
    test::DialogAnswerer answerer;
    // The refusal opens a message box; the answerer closes it with this button and keeps its text
    // in boxTexts.
    answerer.boxAnswer = QMessageBox::Ok;
    answerer.editDialog = [](EditSettingsDlg*) {};  // the test drives the dialog itself
    EditSettingsDlg dialog(nullptr, "", "Portraits", {"Portraits", "Landscapes"}, "text", true);
    dialog.show();
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(answerer.boxTexts, QStringList{"The Name cannot be empty"});

    // Only an empty name is refused: blanks are a name.
    dialog.NameEdit()->setText("  ");
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    dialog.NameEdit()->setText("Soft");
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Name(), "Soft");
    EXPECT_EQ(dialog.Category(), "Portraits");
    EXPECT_EQ(dialog.Description(), "text");
    EXPECT_EQ(dialog.windowTitle(), "Settings Properties");
}

// An empty category selects None, one found in the list selects Existing, and one missing from it
// selects New. "Travel" with just "Portraits" in the list therefore opens as a new category, with
// its name already filled in.
TEST(EditSettingsDlg, OpensOnTheCategoryItIsGiven) {
    struct Case {
        const char* category;
        QStringList categories;
        // Getter of the radio button that must be checked. The enabled states of the two category
        // inputs are derived from it below.
        QRadioButton* (EditSettingsDlg::*checked)() const;
        const char* result;
        // Follows from the list alone: Existing can be chosen as soon as there is one category,
        // even while None is checked, as the first two rows show.
        bool existingEnabled;
    } cases[] = {
        {"", {}, &EditSettingsDlg::NoneButton, "", false},
        {"", {"Travel"}, &EditSettingsDlg::NoneButton, "", true},
        {"Travel", {"Portraits"}, &EditSettingsDlg::NewButton, "Travel", true},
        {"Portraits",
         {"portraits", "Portraits"},
         &EditSettingsDlg::ExistingButton,
         "Portraits",
         true},
    };
    // In the last row the list holds "portraits" before "Portraits". Getting "Portraits" back
    // shows that the match respects case and does not stop at the first similar entry.
    for (const Case& c : cases) {
        EditSettingsDlg dialog(nullptr, "Soft", c.category, c.categories, "", true);
        EXPECT_TRUE((dialog.*c.checked)()->isChecked()) << c.category;
        EXPECT_EQ(dialog.Category(), c.result) << c.category;
        EXPECT_EQ(dialog.ExistingButton()->isEnabled(), c.existingEnabled) << c.category;
        // The combo box is usable just while Existing is checked, and the line edit below just
        // while New is.
        EXPECT_EQ(dialog.CategoryBox()->isEnabled(),
                  (dialog.*c.checked)() == dialog.ExistingButton())
            << c.category;
        EXPECT_EQ(dialog.NewCategoryEdit()->isEnabled(),
                  (dialog.*c.checked)() == dialog.NewButton())
            << c.category;
    }
}

TEST(EditSettingsDlg, WithoutCategoryPartHasNoCategory) {
    EditSettingsDlg dialog(nullptr, "Soft", "Portraits", {"Portraits"}, "", false);
    // Needed for the next check: a child of a dialog that is not shown is invisible in any case.
    dialog.show();
    EXPECT_FALSE(dialog.CategoryBox()->isVisible());
    // The category passed in is dropped, not merely hidden, when the last argument is false.
    EXPECT_EQ(dialog.Category(), "");
}

// The root and the filter folder keep their ':' and '|', while the same characters in a name or
// category become numbers between dashes: ':' gives -2- and '|' gives -6-. Category and name are
// joined by two underscores, and an empty category leaves out the prefix too.
TEST(SettingFilePaths, EscapeTheFileNameOnly) {
    struct Case {
        const char* name;
        const char* category;
        // In the last row a backslash becomes -1- while a literal "-1-" in the name stays as it
        // is. A file name therefore cannot be turned back into the setting's name with certainty.
        const char* path;
    } cases[] = {
        {"Soft light", "Portraits", "/r:o/Pig|mora/Portraits__Soft light.f1s"},
        {"a/b:c", "", "/r:o/Pig|mora/a-5-b-2-c.f1s"},
        {"What?", "x|y", "/r:o/Pig|mora/x-6-y__What-9-.f1s"},
        {"It's \\ -1-", "", "/r:o/Pig|mora/It-10-s -1- -1-.f1s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeSettingFilePath(c.name, c.category, "/r:o", "Pig|mora"), c.path) << c.name;
}

TEST(SettingFileQuestions, OverwriteIsAskedOnlyForAnExistingFile) {
    QTemporaryDir dir;
    test::DialogAnswerer answerer;
    answerer.boxAnswer = QMessageBox::No;
    const QString path = dir.path() + "/Soft.f1s";
    // The answerer would say No, so true here means that no question was asked.
    EXPECT_TRUE(ConfirmSettingOverwrite(nullptr, path, "Soft"));
    EXPECT_TRUE(answerer.boxTexts.isEmpty());
    // An empty file is enough, since the question depends on the file's existence and not on its
    // content.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(ConfirmSettingOverwrite(nullptr, path, "Soft"));
    answerer.boxAnswer = QMessageBox::Yes;
    EXPECT_TRUE(ConfirmSettingOverwrite(nullptr, path, "Soft"));
    // Leaving the box without a choice must count as No; of the three answers tried, Yes alone
    // allows the overwrite.
    answerer.boxAnswer = QMessageBox::Escape;
    EXPECT_FALSE(ConfirmSettingOverwrite(nullptr, path, "Soft"));
    // No, Yes and Escape make three boxes. The call before the file existed added none.
    EXPECT_EQ(answerer.boxTexts.size(), 3);
    EXPECT_EQ(answerer.boxTexts[0],
              " 'Soft' already exists. Would you like to replace it? This operation cannot be "
              "undone");
}

TEST(SettingFileQuestions, DeleteReportsOnlyAFileThatStays) {
    QTemporaryDir dir;
    test::DialogAnswerer answerer;
    answerer.boxAnswer = QMessageBox::Ok;
    const QString missing = dir.path() + "/Missing.f1s";
    const QString present = dir.path() + "/Present.f1s";
    // A folder with content cannot be removed as a file, even by the superuser.
    const QString stuck = dir.path() + "/Stuck.f1s";
    QFile file(present);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // This makes Stuck.f1s itself a folder with something in it.
    ASSERT_TRUE(QDir().mkpath(stuck + "/inside"));

    // A file that is already gone counts as deleted, without a message.
    EXPECT_TRUE(DeleteSettingFile(nullptr, missing));
    EXPECT_TRUE(DeleteSettingFile(nullptr, present));
    EXPECT_FALSE(QFile::exists(present));
    EXPECT_TRUE(answerer.boxTexts.isEmpty());
    EXPECT_FALSE(DeleteSettingFile(nullptr, stuck));
    // Fatal, because the next check reads the first element.
    ASSERT_EQ(answerer.boxTexts.size(), 1);
    EXPECT_EQ(answerer.boxTexts[0],
              QString("The file '%1' could not be deleted.\n Please make sure it is writable and "
                      "that is not opened by another process.")
                  .arg(stuck));
}

}  // namespace
}  // namespace pigmora
