// The preferences dialog: what it shows for a store, what OK writes, and that every other way
// out writes nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTest>

#include "image/KVColor.h"
#include "tests/ui/settings/SettingsTestSupport.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/IntSpinBox.h"
#include "ui/settings/PreferencesDialog.h"

namespace pigmora {
namespace {

// The text must match exactly. A missing button is recorded as a failure here, with its name,
// before null is returned.
QPushButton* Button(const PreferencesDialog& dialog, const QString& text) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// Coordinates are pixels of the icon drawn at 16 x 16, so 8, 8 is its middle.
QRgb IconPixel(const PreferencesDialog& dialog, int item, int x, int y) {
    return dialog.StyleList()->itemIcon(item).pixmap(16, 16).toImage().pixel(x, y);
}

class PreferencesDialogTest : public ::testing::Test, public test::SettingsFixture {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without the
    // fixture's globals.
    void SetUp() override { ASSERT_NE(general, nullptr); }

    test::ScopedEmptyStore store;
};

// The test has two halves: the defaults are shown without being stored, and only OK turns them
// into stored values, all of them at once, even those the user never touched.
TEST_F(PreferencesDialogTest, AFreshStoreShowsTheDefaultsAndOkWritesThem) {
    PreferencesDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Preferences");
    EXPECT_EQ(dialog.SpeedSlider()->value(), 50);
    EXPECT_TRUE(dialog.ProgressiveBox()->isChecked());
    EXPECT_TRUE(dialog.NetworkBox()->isChecked());
    EXPECT_TRUE(dialog.NewLayerBox()->isChecked());
    EXPECT_EQ(dialog.StyleList()->currentIndex(), 0);
    EXPECT_EQ(dialog.GridSizeBox()->value(), 8);
    // The space at the end belongs to the colour's text form, and the stored strings further down
    // have it as well.
    EXPECT_EQ(dialog.Color1Control()->GetColor().ToString(), "RGB: 204 204 204 ");
    EXPECT_EQ(dialog.Color2Control()->GetColor().ToString(), "RGB: 255 255 255 ");
    EXPECT_EQ(dialog.MatteColorControl()->GetColor().ToString(), "RGB: 0 255 255 ");
    // The checkerboard icon: colour 2 in the top left and bottom right squares, 1 elsewhere.
    EXPECT_EQ(IconPixel(dialog, 0, 4, 4), qRgb(255, 255, 255));
    EXPECT_EQ(IconPixel(dialog, 0, 10, 4), qRgb(204, 204, 204));
    // The icon has a black border one pixel wide, so the checkerboard begins at (1, 1).
    EXPECT_EQ(IconPixel(dialog, 0, 0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(IconPixel(dialog, 0, 1, 1), qRgb(255, 255, 255));
    // Item 4 is the custom matte, filled with the matte colour.
    EXPECT_EQ(IconPixel(dialog, 4, 8, 8), qRgb(0, 255, 255));
    EXPECT_TRUE(test::StoreContents().isEmpty()) << "building the dialog writes nothing";

    QTest::mouseClick(Button(dialog, "OK"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const QMap<QString, QVariant> expected{
        {"Favor Speed Factor", 50},
        {"RSSFeed/Allow Network Connection", true},
        {"FilterDialog/Pigmora/Use Progressive Preview", true},
        {"FilterDialog/Custom Matte Color", "RGB: 0 255 255 "},
        {"FilterDialog/Preview Checkerboard Color 1", "RGB: 204 204 204 "},
        {"FilterDialog/Preview Checkerboard Color 2", "RGB: 255 255 255 "},
        {"FilterDialog/Preview Matte", 0},
        {"FilterDialog/Preview Checkerboard Size", 8},
        {"FilterDialog/Output On New Layer", true},
    };
    const QMap<QString, QVariant> written = test::StoreContents();
    // QMap keeps its keys sorted, so the lists are equal only if exactly these nine keys were
    // written, with none missing and none extra.
    ASSERT_EQ(written.keys(), expected.keys());
    // Values are compared as text because a settings store may give back a number or a boolean as
    // a string.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(written.value(it.key()).toString(), it.value().toString())
            << it.key().toStdString();
}

TEST_F(PreferencesDialogTest, EveryWayOutButOkWritesNothing) {
    {
        // The block ends this object's life, so its values are written out before the snapshot
        // below is taken.
        QSettings settings;
        settings.setValue("Favor Speed Factor", 70);
        settings.setValue("FilterDialog/Preview Matte", 3);
        settings.setValue("FilterDialog/Preview Checkerboard Size", 12);
        settings.setValue("FilterDialog/Preview Checkerboard Color 1", "RGB: 10 20 30 ");
        settings.setValue("FilterDialog/Pigmora/Use Progressive Preview", false);
    }
    const QMap<QString, QVariant> before = test::StoreContents();
    enum class Exit { Cancel, Escape, Close };
    // The stored values are checked again in each new dialog, so a leak from one way out would
    // also show up when the next dialog opens.
    for (const Exit exit : {Exit::Cancel, Exit::Escape, Exit::Close}) {
        PreferencesDialog dialog;
        EXPECT_EQ(dialog.SpeedSlider()->value(), 70);
        EXPECT_EQ(dialog.StyleList()->currentIndex(), 3);
        EXPECT_EQ(dialog.GridSizeBox()->value(), 12);
        EXPECT_EQ(dialog.Color1Control()->GetColor().ToString(), "RGB: 10 20 30 ");
        EXPECT_FALSE(dialog.ProgressiveBox()->isChecked());
        dialog.show();
        // The speed, the style, a colour and the progressive box are all moved away from their
        // stored values, and then the reset button is pressed. A control that wrote at once,
        // without waiting for OK, would change the store.
        dialog.SpeedSlider()->setValue(5);
        dialog.StyleList()->setCurrentIndex(4);
        dialog.Color1Control()->SwatchColorPicked(KVColor(1, 2, 3));
        dialog.ProgressiveBox()->setChecked(true);
        QTest::mouseClick(Button(dialog, "Reset to Default"), Qt::LeftButton);
        switch (exit) {
            case Exit::Cancel:
                QTest::mouseClick(Button(dialog, "Cancel"), Qt::LeftButton);
                break;
            case Exit::Escape:
                QTest::keyClick(&dialog, Qt::Key_Escape);
                break;
            case Exit::Close:
                dialog.close();
                break;
        }
        EXPECT_FALSE(dialog.isVisible());
        // Each of the three ways out must end as Rejected, so a caller can tell them from OK by
        // the result alone.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(test::StoreContents(), before) << int(exit);
    }
}

// A plug-in host whose image editor can take the result on a new layer.
class NewLayerHost : public test::FakeHostAdapter {
public:
    bool CanOutputToNewLayer() override { return true; }
    bool IsStandalone() override { return false; }
};

TEST_F(PreferencesDialogTest, UnderAHostThatOffersItTheNewLayerBoxIsEnabledAndWritten) {
    NewLayerHost pluginHost;
    IHostAdapter* const standAlone = Global()->hostAdapter;
    // The dialog gets its host from the globals, so the replacement must be in place before the
    // dialog is built.
    Global()->hostAdapter = &pluginHost;
    {
        // The block destroys the dialog while the replacement host is still set; the old host is
        // put back only afterwards. The checks inside are EXPECTs, which carry on after a failure,
        // so the old host does come back.
        PreferencesDialog dialog;
        EXPECT_TRUE(dialog.NewLayerBox()->isEnabled());
        EXPECT_TRUE(dialog.NewLayerBox()->isChecked());
        dialog.NewLayerBox()->click();
        dialog.OnOk();
    }
    Global()->hostAdapter = standAlone;
    // A missing key would also read as false below, so its presence is checked first.
    ASSERT_TRUE(QSettings().contains("FilterDialog/Output On New Layer"));
    EXPECT_FALSE(QSettings().value("FilterDialog/Output On New Layer").toBool());
}

// A disabled box still takes part in OK. It has to show the stored value, since writing the
// default of true instead would overwrite a stored false that a plug-in host may use.
TEST_F(PreferencesDialogTest, StandAloneTheNewLayerBoxIsDisabledAndWrittenBackUnchanged) {
    for (const bool stored : {false, true}) {
        QSettings().setValue("FilterDialog/Output On New Layer", stored);
        PreferencesDialog dialog;
        EXPECT_FALSE(dialog.NewLayerBox()->isEnabled());
        EXPECT_EQ(dialog.NewLayerBox()->isChecked(), stored);
        dialog.OnOk();
        EXPECT_EQ(QSettings().value("FilterDialog/Output On New Layer").toBool(), stored);
    }
}

TEST_F(PreferencesDialogTest, AnUnreadableColourShowsGreyAndIsWrittenBackAsSuch) {
    // The last text has the shape of a valid colour, but names no known colour space.
    for (const char* text : {"", "junk", "Purple: 1 2 3 "}) {
        QSettings().setValue("FilterDialog/Custom Matte Color", QString::fromLatin1(text));
        PreferencesDialog dialog;
        EXPECT_EQ(dialog.MatteColorControl()->GetColor().ToString(), "RGB: 192 192 192 ") << text;
        EXPECT_EQ(IconPixel(dialog, 4, 8, 8), qRgb(192, 192, 192)) << text;
        // OK stores what the control shows, so the unreadable text is replaced by the grey
        // although the user changed nothing.
        dialog.OnOk();
        EXPECT_EQ(QSettings().value("FilterDialog/Custom Matte Color").toString(),
                  "RGB: 192 192 192 ")
            << text;
    }
}

TEST_F(PreferencesDialogTest, TheStyleShowsItsPageAndColoursRedrawTheIcons) {
    PreferencesDialog dialog;
    // Child widgets count as visible only when their window is shown, so without this the
    // visibility checks below would fail.
    dialog.show();
    struct Case {
        int style;
        bool checkerboard;
        bool matte;
    } cases[] = {{4, false, true},
                 {1, false, false},
                 {2, false, false},
                 {3, false, false},
                 {0, true, false}};
    // The list starts at 4 and ends at 0. Index 0 is already selected on a fresh store, and
    // setting the current index again would send no change, so each step here is a real one.
    // Styles 1 to 3 have no page of their own.
    for (const Case& c : cases) {
        dialog.StyleList()->setCurrentIndex(c.style);
        EXPECT_EQ(dialog.CheckerboardGroup()->isVisible(), c.checkerboard) << c.style;
        EXPECT_EQ(dialog.CheckerboardGroup()->isEnabled(), c.checkerboard) << c.style;
        EXPECT_EQ(dialog.MatteGroup()->isVisible(), c.matte) << c.style;
        EXPECT_EQ(dialog.MatteGroup()->isEnabled(), c.matte) << c.style;
        // A shown page sits below the style row, not over it.
        QApplication::processEvents();
        const QWidget* page = c.checkerboard ? static_cast<QWidget*>(dialog.CheckerboardGroup())
                              : c.matte      ? dialog.MatteGroup()
                                             : nullptr;
        const QWidget* list = dialog.StyleList();
        if (page) {
            // The page and the list may have different parents, so both positions are mapped to
            // the dialog before they are compared. The list's lower edge is its top plus its
            // height.
            EXPECT_GE(page->mapTo(&dialog, QPoint()).y(),
                      list->mapTo(&dialog, QPoint(0, list->height())).y())
                << c.style;
        }
    }

    // A colour picked in its control shows in the icon at once.
    dialog.Color1Control()->SwatchColorPicked(KVColor(255, 0, 0));
    // The point (10, 4) lies in the top right square, which has colour 1.
    EXPECT_EQ(IconPixel(dialog, 0, 10, 4), qRgb(255, 0, 0));
    dialog.MatteColorControl()->SwatchColorPicked(KVColor(0, 0, 255));
    EXPECT_EQ(IconPixel(dialog, 4, 8, 8), qRgb(0, 0, 255));

    // Reset restores the checkerboard behind the matte page, and leaves the matte alone.
    dialog.Color2Control()->SwatchColorPicked(KVColor(0, 255, 0));
    // The size and both colours now differ from their defaults, so the reset has something to
    // restore in each of the three controls.
    dialog.GridSizeBox()->setValue(20);
    // The reset happens with the checkerboard page hidden and disabled; it must work all the same
    // and must not switch the style back to 0.
    dialog.StyleList()->setCurrentIndex(4);
    dialog.ResetCheckerboardToDefaults();
    EXPECT_EQ(dialog.Color1Control()->GetColor().ToString(), "RGB: 204 204 204 ");
    EXPECT_EQ(dialog.Color2Control()->GetColor().ToString(), "RGB: 255 255 255 ");
    EXPECT_EQ(dialog.GridSizeBox()->value(), 8);
    EXPECT_EQ(dialog.StyleList()->currentIndex(), 4);
    EXPECT_TRUE(dialog.MatteGroup()->isVisible());
    EXPECT_EQ(dialog.MatteColorControl()->GetColor().ToString(), "RGB: 0 0 255 ");
    // Neither the picked colours nor the reset reach the store, since OK was never pressed.
    EXPECT_TRUE(test::StoreContents().isEmpty());
}

}  // namespace
}  // namespace pigmora
