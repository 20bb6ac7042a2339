// The collapsible section: its stored open state and which widgets it shows.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QToolButton>

#include "tests/ui/controls/ControlTestSupport.h"
#include "ui/controls/DisclosureLayout.h"

namespace pigmora {
namespace {

constexpr int kNumber = "DSco"_key;
// arg() writes the number in decimal. "DSco" is 0x4453636F, the letters' codes from the highest
// byte down, so the key ends in (1146315631).
const QString kStored = QStringLiteral("FilterDialog/Disclosure Control (%1)").arg(kNumber);

class DisclosureLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { QSettings().remove("FilterDialog"); }
    void TearDown() override { QSettings().remove("FilterDialog"); }

    // A shown panel with the section's header row (a title) and the given section.
    struct Panel {
        // `widget` is declared before `window` and so exists when Make() runs in the initializer
        // of `window`; swapping the two members would let Make() use an unset pointer.
        explicit Panel(DisclosureLayout* section) : widget(new QWidget), window(Make(section)) {}
        QWidget* Make(DisclosureLayout* section) {
            auto* header = new QHBoxLayout;
            header->addWidget(new QLabel("Section"));
            section->SetHeaderLayout(header);
            // setLayout() hands the section, with the widgets placed in it, to the panel's widget,
            // which the test window then owns. The section must therefore come from the heap.
            widget->setLayout(section);
            return widget;
        }
        QWidget* widget;
        test::TestWindow window;
    };
};

TEST_F(DisclosureLayoutTest, ANewSectionStartsClosedAndStoresIt) {
    ASSERT_FALSE(QSettings().contains(kStored));
    DisclosureLayout section(kNumber);
    EXPECT_FALSE(section.IsOpen());
    // The constructor alone has written the closed state; SetOpen() was not called.
    ASSERT_TRUE(QSettings().contains(kStored));
    EXPECT_FALSE(QSettings().value(kStored).toBool());
    EXPECT_EQ(kStored, "FilterDialog/Disclosure Control (1146315631)");
}

TEST_F(DisclosureLayoutTest, ClosingHidesExactlyTheWidgetsPlacedWithoutTheFlag) {
    auto* section = new DisclosureLayout(kNumber);
    auto* hidden = new QLabel("hidden");
    auto* always = new QLabel("always");
    auto* row = new QHBoxLayout;
    auto* rowHidden = new QLabel("row");
    auto* rowAlways = new QLabel("row always");
    row->addWidget(rowHidden);
    row->addStretch();  // no widget: placed, never shown or hidden
    auto* alwaysRow = new QHBoxLayout;
    alwaysRow->addWidget(rowAlways);
    // Everything is placed before the panel is made. The closed state must still hold once the
    // widgets get their parent and the window is shown.
    section->AddWidget(hidden, false);
    section->AddWidget(always, true);
    section->AddLayout(row, false);
    section->AddLayout(alwaysRow, true);
    Panel panel(section);
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_FALSE(rowHidden->isVisible());
    EXPECT_TRUE(always->isVisible());
    EXPECT_TRUE(rowAlways->isVisible());

    always->hide();  // hidden by its owner for another reason
    // Opening shows each placed widget that remains, whatever its flag, so it also brings back the
    // one its owner hid. Closing touches only those placed with false.
    section->SetOpen(true);
    for (QWidget* w : {static_cast<QWidget*>(hidden), static_cast<QWidget*>(always),
                       static_cast<QWidget*>(rowHidden), static_cast<QWidget*>(rowAlways)})
        EXPECT_TRUE(w->isVisible()) << qPrintable(static_cast<QLabel*>(w)->text());
    EXPECT_TRUE(QSettings().value(kStored).toBool());

    section->SetOpen(false);
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_FALSE(rowHidden->isVisible());
    EXPECT_TRUE(always->isVisible());
    EXPECT_TRUE(rowAlways->isVisible());

    // A widget its owner deleted is skipped.
    delete hidden;
    section->SetOpen(true);
    EXPECT_TRUE(rowHidden->isVisible());
}

TEST_F(DisclosureLayoutTest, SectionsOfOneNumberShareTheStoredState) {
    DisclosureLayout first(kNumber);
    DisclosureLayout second(kNumber);
    DisclosureLayout other(kNumber + 1);
    first.SetOpen(true);
    // A section reads the stored state when it is made, so a temporary one tells what is stored.
    EXPECT_TRUE(DisclosureLayout(kNumber).IsOpen());
    EXPECT_FALSE(DisclosureLayout(kNumber + 1).IsOpen());
    // `second` was made while the stored state was closed. Its call must still write, or the open
    // state stored by `first` would stay.
    second.SetOpen(false);
    EXPECT_FALSE(DisclosureLayout(kNumber).IsOpen());
}

TEST_F(DisclosureLayoutTest, TheButtonTogglesAndReportsTheNewState) {
    auto* section = new DisclosureLayout(kNumber);
    auto* inside = new QLabel("inside");
    section->AddWidget(inside, false);
    // Opened first, so that the first click closes the section and the signal carries false, the
    // new state and not the old one.
    section->SetOpen(true);
    Panel panel(section);
    QSignalSpy clicked(section, &DisclosureLayout::disclosureClicked);
    QToolButton* button = section->Button();
    EXPECT_EQ(button->objectName(), "DisclosureButton");
    EXPECT_EQ(button->iconSize(), QSize(12, 12));
    test::Click(button, button->rect().center());
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_FALSE(clicked.at(0).at(0).toBool());
    EXPECT_FALSE(inside->isVisible());
    test::Click(button, button->rect().center());
    EXPECT_TRUE(clicked.at(1).at(0).toBool());
    EXPECT_TRUE(inside->isVisible());
}

}  // namespace
}  // namespace pigmora
