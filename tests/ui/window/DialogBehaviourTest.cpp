// The product dialog's behaviour: its tabs and column, widths from the font, panels switched
// by the medium, the hub and undo path of a medium choice, shared keys, the channel sliders,
// the layer-effect path, presets checked after a loaded setting and the Layers tab preference.
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsItem>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSettings>
#include <QTabWidget>
#include <QToolButton>

#include "tests/ui/window/DialogTestSupport.h"
#include "ui/common/FilterDialogGroup.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/CustomSlider.h"
#include "ui/controls/DisclosureLayout.h"
#include "ui/controls/IntSpinBox.h"
#include "ui/controls/ListBoxControl.h"
#include "ui/controls/PresetGroupbox.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/mask/InPreviewPaintControl.h"
#include "ui/preview/Preview.h"
#include "ui/window/TabWidget.h"

namespace pigmora::test {
namespace {

// The order matters: the tab test takes the first eight as the media whose panels follow one
// another directly. The last two, FiCO and FiST, stand apart there because each has a mode control
// in front of its panels.
const QList<ParameterKey> kMedia = {"FiOP"_key, "FiIM"_key, "FiWA"_key, "FiPO"_key, "FiPA"_key,
                                    "FiPS"_key, "FiIN"_key, "FiCP"_key, "FiCO"_key, "FiST"_key};

// Counts the layout requests that reach a widget or its descendants.
class LayoutRequests : public QObject {
public:
    // Installed on the application, the filter also sees events of child widgets created later,
    // which a filter on the root alone would miss.
    explicit LayoutRequests(QWidget* root) : root_(root) { qApp->installEventFilter(this); }
    ~LayoutRequests() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The root is compared separately because isAncestorOf() is false for the widget itself.
        // Receivers that are not widgets come out of the cast as null and are not counted.
        if (event->type() == QEvent::LayoutRequest && widget &&
            (widget == root_ || root_->isAncestorOf(widget)))
            ++count;
        // False passes the event on, so counting does not hold back the layout being measured.
        return false;
    }

private:
    // Not owned; the widget has to outlive the counter, since each layout request seen by the
    // filter calls into it.
    QWidget* root_;
};

using DialogBehaviourTest = DialogTest;

// The cases fit 50 pixels of panel for each pixel of character width, with a floor of 250: width 6
// gives 300, while 5 gives exactly 250 and 0 is lifted to it.
TEST(DialogPanelWidth, FollowsTheAverageCharacterWidth) {
    const QList<QPair<int, int>> cases = {{0, 250}, {5, 250}, {6, 300}, {7, 350}, {8, 400}};
    for (const auto& [width, panel] : cases)
        EXPECT_EQ(PigmoraDialog::PanelWidthForCharacterWidth(width), panel) << width;
}

TEST_F(DialogBehaviourTest, TabsColumnAndWidthsFollowTheBuildOrderAndTheFont) {
    Open();
    // Computed from the dialog's own font, so the width checks hold whatever font the test machine
    // supplies.
    const int panel =
        PigmoraDialog::PanelWidthForCharacterWidth(QFontMetrics(dialog->font()).averageCharWidth());
    EXPECT_EQ(dialog->ControlPanelWidth(), panel);
    // The multiplication comes first in integer arithmetic: a panel of 350 gives 2800 / 10 = 280,
    // whereas 8 / 10 on its own would be 0.
    EXPECT_EQ(dialog->ControlMinimumWidth(), panel * 8 / 10);
    EXPECT_EQ(dialog->m_Tabs->minimumWidth(), panel + 30);
    EXPECT_EQ(dialog->m_Step1Delay, 10);
    EXPECT_EQ(dialog->m_Step2Delay, 300);
    // The name comes from the meta object and includes the namespace. Wrapping one side in
    // QByteArray makes the comparison one of text instead of pointers.
    EXPECT_EQ(dialog->metaObject()->className(), QByteArray("pigmora::PigmoraDialog"));

    ASSERT_EQ(dialog->m_Tabs->count(), 4);
    const QStringList titles = {"Background", "Layers", "Color", "Canvas"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dialog->m_Tabs->tabText(i), titles[i]);
    EXPECT_EQ(dialog->m_Tabs->widget(1), dialog->m_LayersPage);

    // The expected column is put together in build order and then compared item by item, so a
    // panel added or moved in the dialog needs the same change here.
    QList<QWidget*> expected = {dialog->m_ArtisticStyleGroup};
    for (ParameterKey medium : kMedia.mid(0, 8))
        expected += dialog->m_BackgroundPanels.values(medium);
    expected.append(dialog->m_ComicsModeControl);
    expected += dialog->m_BackgroundPanels.values("FiCO"_key);
    expected.append(dialog->m_StylizeModeControl);
    // A multi-map lists a key's latest entry first.
    QList<QWidget*> stylize = dialog->m_BackgroundPanels.values("FiST"_key);
    // Reversing brings back the order of insertion, which is the order in the column. The size
    // check that follows has to come before the access to index 1.
    std::reverse(stylize.begin(), stylize.end());
    ASSERT_EQ(stylize.size(), 2);
    EXPECT_EQ(qobject_cast<QGroupBox*>(stylize[1])->title(), "Pen");
    expected += stylize;
    QVBoxLayout* column = dialog->TabPageColumn(dialog->m_BackgroundPage);
    // The extra item is the random seed control, which closes the column below all panels and is
    // checked after the loop.
    ASSERT_EQ(column->count(), expected.size() + 1);
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(column->itemAt(i)->widget(), expected[i]) << i;
    EXPECT_TRUE(qobject_cast<RandomSeedControl*>(column->itemAt(expected.size())->widget()));

    for (QWidget* background : dialog->m_BackgroundPanels)
        EXPECT_EQ(background->maximumWidth(), panel - 1);
    EXPECT_EQ(dialog->m_Controls.value("PTbs"_key)->minimumWidth(), panel * 8 / 10);

    QVBoxLayout* layers = dialog->TabPageColumn(dialog->m_LayersPage);
    ASSERT_EQ(layers->count(), 2);
    EXPECT_EQ(layers->itemAt(0)->widget(), dialog->m_ActivateLayerTabCheckbox);
    EXPECT_EQ(layers->itemAt(1)->widget(), dialog->m_MaskControl);
    EXPECT_EQ(dialog->m_MaskControl->OverlayItem()->scene(),
              static_cast<QGraphicsScene*>(dialog->m_Preview));
}

TEST_F(DialogBehaviourTest, OnlyTheCurrentMediumsPanelsShow) {
    // A dialog that has only been constructed holds -1, which matches no medium key, so the value
    // found after Open() must have been set by loading the setting.
    EXPECT_EQ(ProbeDialog().m_CurrentMedium, -1);
    Open();
    // The medium of the setting loaded at the start applied.
    EXPECT_EQ(dialog->m_CurrentMedium, Map().value("FiMO"_key).toInt());
    // One row per medium: its key, how many background panels it shows, and whether the Tone group
    // takes the place of the Color group.
    struct Case {
        ParameterKey medium;
        int panels;
        bool tone;
    };
    QList<Case> cases;
    for (ParameterKey medium : kMedia)
        cases.append(
            {medium, medium == "FiST"_key ? 2 : 1, medium == "FiPS"_key || medium == "FiIN"_key});
    // A key that belongs to no medium: all background panels are expected to hide, and the Color
    // group and tab title stay in place.
    cases.append({"FiXX"_key, 0, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(KeyToText(c.medium).toStdString());
        ChooseMedium(c.medium);
        int shown = 0;
        for (auto it = dialog->m_BackgroundPanels.cbegin(); it != dialog->m_BackgroundPanels.cend();
             ++it) {
            // isHidden() reports the widget's own flag. isVisible() would also be false for a
            // panel that is switched on but sits on a tab page not in front.
            EXPECT_EQ(!it.value()->isHidden(), it.key() == c.medium);
            shown += !it.value()->isHidden();
        }
        // The loop above only compares the panels that exist; the count also notices a missing
        // one, such as one of the two for FiST.
        EXPECT_EQ(shown, c.panels);
        EXPECT_EQ(!dialog->m_ComicsModeControl->isHidden(), c.medium == "FiCO"_key);
        EXPECT_EQ(!dialog->m_StylizeModeControl->isHidden(), c.medium == "FiST"_key);
        EXPECT_EQ(dialog->m_ColorAdjustmentsGroup->isHidden(), c.tone);
        EXPECT_EQ(dialog->m_ToneAdjustmentsGroup->isHidden(), !c.tone);
        EXPECT_EQ(dialog->m_Tabs->tabText(2), c.tone ? "Tone" : "Color");
        for (auto it = dialog->m_LayerEffectGroups.cbegin();
             it != dialog->m_LayerEffectGroups.cend(); ++it)
            EXPECT_EQ(!it.value()->isHidden(), it.key() == c.medium);
        EXPECT_TRUE(dialog->m_DebugGroup->isHidden());
    }
}

TEST_F(DialogBehaviourTest, AChosenMediumPassesTheHubBeforeItsPanelsGetTheirValues) {
    Open();
    auto* mode = qobject_cast<ListBoxControl*>(dialog->m_Controls.value("FiMO"_key));
    ASSERT_NE(mode, nullptr);
    QComboBox* combo = mode->ComboBox();
    ASSERT_EQ(combo->currentData().toInt(), int("FiOP"_key));
    // Written straight into the map, so no change signal announces it. The pastel spin box checked
    // further down can show 42 only if the map's values are pushed to it.
    Map().insert("PTth"_key, 42);
    QWidget* pastel = dialog->m_BackgroundPanels.value("FiPA"_key);
    bool firstPush = true;
    int mediumAtFirstPush = 0;
    bool pastelShownAtFirstPush = false;
    // Only the first emission is recorded. By then the map must already hold the new medium and
    // its panel must be shown, so that the values are pushed to a visible panel.
    QObject::connect(dialog.get(), &FilterWindow::CurrentParametersChanged, dialog.get(), [&] {
        if (!firstPush)
            return;
        firstPush = false;
        mediumAtFirstPush = Map().value("FiMO"_key).toInt();
        pastelShownAtFirstPush = !pastel->isHidden();
    });
    const qsizetype steps = dialog->m_UndoSteps.size();

    // The entry below "Oil Paint" is "Pastel".
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(Map().value("FiMO"_key).toInt(), int("FiPA"_key));
    EXPECT_EQ(mediumAtFirstPush, int("FiPA"_key));
    EXPECT_TRUE(pastelShownAtFirstPush);
    EXPECT_EQ(combo->currentText(), "Pastel");
    EXPECT_EQ(dialog->m_UndoSteps.size(), steps + 1);
    // The newly shown panel shows the map's value.
    auto* coverage = qobject_cast<IntSliderControl*>(pastel->findChildren<ParameterControl*>()[2]);
    ASSERT_NE(coverage, nullptr);
    EXPECT_EQ(coverage->SpinBox()->value(), 42);

    // The current medium again: no step, no panel change, no new layout.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    // The counter starts only after the event rounds above have delivered the layout requests left
    // over from the first switch; otherwise they would count against the repeated choice.
    LayoutRequests layouts(dialog->m_Tabs);
    // The same medium is chosen again by both ways in: the combo box's signal and a direct call of
    // the window's slot.
    emit combo->activated(combo->currentIndex());
    dialog->OnUIParameterChanged("FiMO"_key, int("FiPA"_key));
    QApplication::processEvents();
    EXPECT_EQ(layouts.count, 0);
    EXPECT_EQ(dialog->m_UndoSteps.size(), steps + 1);
    EXPECT_FALSE(pastel->isHidden());
    ChooseMedium("FiCO"_key);
    QApplication::processEvents();
    EXPECT_GT(layouts.count, 0) << "the counter sees a real switch";
}

TEST_F(DialogBehaviourTest, EveryControlButTheLayerEffectsAndThePreferenceIsRegistered) {
    Open();
    // The window's map keeps the control of a shared key built last: stylize's feature size.
    QWidget* stylize = dialog->m_BackgroundPanels.values("FiST"_key).last();
    EXPECT_EQ(dialog->m_Controls.value("PTbs"_key),
              stylize->findChildren<ParameterControl*>().first());

    // The layer-effect groups sit in the mask control's panel; whatever that panel holds
    // reaches the map through the mask control.
    for (PresetGroupbox* group : dialog->m_LayerEffectGroups)
        ASSERT_TRUE(dialog->m_MaskControl->isAncestorOf(group));
    int registered = 0;
    for (ParameterControl* control : dialog->findChildren<ParameterControl*>()) {
        if (dialog->m_MaskControl->isAncestorOf(control) ||
            control == dialog->m_ActivateLayerTabCheckbox)
            continue;
        SCOPED_TRACE(KeyToText(control->Key()).toStdString());
        // A value the map does not hold yet, of the key's own kind.
        const QVariant current = Map().value(control->Key());
        // Booleans are flipped and other values become 1000 plus the running count, so each such
        // probe is different and cannot be mistaken for the one left by an earlier control with
        // the same key.
        const QVariant probe = current.typeId() == QMetaType::Bool ? QVariant(!current.toBool())
                                                                   : QVariant(1000 + registered);
        ++registered;
        // Emitting the signal instead of moving the widget means the control's own range cannot
        // clip a probe of 1000 or more.
        emit control->ValueChanged(control->Key(), probe);
        EXPECT_EQ(Map().value(control->Key()), probe);
        const qsizetype steps = dialog->m_UndoSteps.size();
        // Called by name, so a missing method would not stop the build; the step count on the next
        // line is what would reveal it.
        QMetaObject::invokeMethod(control, "AddUndoStep");
        EXPECT_EQ(dialog->m_UndoSteps.size(), steps + 1);
    }
    // Guards against a loop that passes because it found few controls or skipped nearly all of
    // them.
    EXPECT_GT(registered, 100);
    // The preference stays out of the map and the undo list.
    const ParameterMap before = Map();
    const qsizetype steps = dialog->m_UndoSteps.size();
    QCheckBox* preference = dialog->m_ActivateLayerTabCheckbox->CheckBox();
    // The click goes near the left edge, onto the box itself, because the middle of a wide check
    // box can lie beyond its label, where a click does not toggle it.
    QTest::mouseClick(preference, Qt::LeftButton, {}, QPoint(8, preference->height() / 2));
    EXPECT_FALSE(preference->isChecked());
    EXPECT_EQ(Map(), before);
    EXPECT_EQ(dialog->m_UndoSteps.size(), steps);

    // Every medium's control of a shared key shows each pushed value.
    Map().insert("PTbs"_key, 37);
    // m_Controls holds just one control per key, so this push has to reach the other sliders of
    // the shared key as well.
    dialog->CopyCurrentParametersToControls();
    int sizes = 0;
    for (auto* slider : dialog->findChildren<IntSliderControl*>()) {
        if (slider->Key() != "PTbs"_key)
            continue;
        ++sizes;
        EXPECT_EQ(slider->SpinBox()->value(), 37);
    }
    EXPECT_EQ(sizes, 10);
}

TEST_F(DialogBehaviourTest, LayerEffectEditsReachNeitherTheHubNorTheUndoList) {
    Open();
    // Starts as false so that the true expected below can only come from the edit.
    Map().insert("SEmo"_key, false);
    // Both flags are set by hand to give a redraw request something to clear; still finding them
    // set afterwards shows that none was made.
    dialog->m_Step1Done = true;
    dialog->m_Step2Done = true;
    const qsizetype steps = dialog->m_UndoSteps.size();
    const QString title = dialog->windowTitle();
    auto* size = qobject_cast<IntSliderControl*>(
        dialog->m_LayerEffectGroups.value("FiOP"_key)->findChildren<ParameterControl*>().first());
    ASSERT_NE(size, nullptr);
    // The control was taken by position; its key confirms that it is the intended one before its
    // value is changed.
    EXPECT_EQ(size->Key(), "BEsi"_key);
    size->Slider()->setValue(-60);
    QMetaObject::invokeMethod(size, "AddUndoStep");
    EXPECT_EQ(Map().value("BEsi"_key).toInt(), -60);
    EXPECT_TRUE(Map().value("SEmo"_key).toBool());
    EXPECT_EQ(dialog->m_UndoSteps.size(), steps);
    EXPECT_TRUE(dialog->m_Step1Done && dialog->m_Step2Done) << "no redraw was asked for";
    EXPECT_EQ(dialog->windowTitle(), title);
    // Values pushed from the map still reach the members.
    Map().insert("BEsi"_key, 25);
    dialog->CopyCurrentParametersToControls();
    EXPECT_EQ(size->SpinBox()->value(), 25);
}

// The conversion is switched in three ways, by click, by a loaded setting and by a preset, and
// after each the three channel sliders must be enabled exactly when it is off.
TEST_F(DialogBehaviourTest, AutomaticConversionDisablesTheChannelSliders) {
    Open();
    ChooseMedium("FiPS"_key);
    auto* automatic = qobject_cast<CheckboxControl*>(dialog->m_Controls.value("PSau"_key));
    ASSERT_NE(automatic, nullptr);
    auto channelsEnabled = [this] {
        QList<bool> states;
        for (ParameterKey key : {"PSrc"_key, "PSgc"_key, "PSbc"_key})
            states.append(dialog->m_Controls.value(key)->isEnabled());
        return states;
    };
    for (bool ticked : {true, false, true}) {
        // A click toggles, so it is sent only if the box is not yet in the wanted state. The
        // sequence ends ticked, which makes the first setting loaded below, with false, a real
        // change.
        if (automatic->CheckBox()->isChecked() != ticked)
            QTest::mouseClick(automatic->CheckBox(), Qt::LeftButton, {},
                              QPoint(8, automatic->CheckBox()->height() / 2));
        ASSERT_EQ(automatic->CheckBox()->isChecked(), ticked);
        EXPECT_EQ(channelsEnabled(), QList<bool>(3, !ticked)) << ticked;
    }
    for (bool automaticValue : {false, true}) {
        ParameterMap setting;
        setting.insert("PSau"_key, automaticValue);
        ASSERT_EQ(GeneralFilter::Instance()->LoadSettingAndNotify(setting), 0);
        EXPECT_EQ(channelsEnabled(), QList<bool>(3, !automaticValue)) << automaticValue;
    }
    // The Tone group's factory preset turns the conversion on again.
    ParameterMap manual;
    // The loop above ended with the conversion on. It is turned off first, as the preset would
    // otherwise change nothing and the checks after it would prove nothing.
    manual.insert("PSau"_key, false);
    ASSERT_EQ(GeneralFilter::Instance()->LoadSettingAndNotify(manual), 0);
    ASSERT_EQ(channelsEnabled(), QList<bool>(3, true));
    dialog->m_ToneAdjustmentsGroup->ApplyPreset("Factory: Default");
    EXPECT_TRUE(Map().value("PSau"_key).toBool());
    EXPECT_EQ(channelsEnabled(), QList<bool>(3, false));
}

TEST_F(DialogBehaviourTest, GroupsCloseToTheirFirstControlsAndTheLightingDialsShareARow) {
    Open();
    for (PresetGroupbox* group : {dialog->m_ColorAdjustmentsGroup, dialog->m_ToneAdjustmentsGroup})
        EXPECT_TRUE(group->Disclosure()->Button()->isHidden()) << group->title().toStdString();
    PresetGroupbox* lighting = nullptr;
    for (auto* group : dialog->findChildren<PresetGroupbox*>())
        if (group->title() == "Lighting")
            lighting = group;
    ASSERT_NE(lighting, nullptr);
    EXPECT_FALSE(lighting->Disclosure()->Button()->isHidden());
    ParameterControl* direction = dialog->m_Controls.value("Drct"_key);
    ParameterControl* angle = dialog->m_Controls.value("INcl"_key);
    QHBoxLayout* row = nullptr;
    // indexOf() returns -1 for a widget the layout does not hold, so this finds the row containing
    // the direction dial; the angle dial must then be its neighbour.
    for (auto* layout : lighting->findChildren<QHBoxLayout*>())
        if (layout->indexOf(direction) >= 0)
            row = layout;
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->indexOf(direction), 0);
    EXPECT_EQ(row->indexOf(angle), 1);
    // The order of the members is compared too. The key "Clr " ends in a space because keys are
    // four characters long.
    EXPECT_EQ(lighting->MemberKeys(),
              QVector<int>({"Brgh"_key, "Shrp"_key, "Drct"_key, "INcl"_key, "Clr "_key}));
    lighting->Disclosure()->SetOpen(false);
    EXPECT_TRUE(direction->isHidden() && angle->isHidden());
    lighting->Disclosure()->SetOpen(true);
    EXPECT_FALSE(direction->isHidden() || angle->isHidden());
}

TEST_F(DialogBehaviourTest, ALoadedSettingMakesTheGroupsCheckTheirPresets) {
    Open();
    dialog->m_Tabs->setCurrentIndex(3);
    PresetGroupbox* lighting = nullptr;
    for (auto* group : dialog->findChildren<PresetGroupbox*>())
        if (group->title() == "Lighting")
            lighting = group;
    ASSERT_NE(lighting, nullptr);
    PresetGroupbox* effect = dialog->m_LayerEffectGroups.value("FiOP"_key);
    ChooseMedium("FiOP"_key);
    lighting->ApplyPreset("Factory: Default");
    effect->ApplyPreset("Factory: Detail Brush");
    ASSERT_EQ(lighting->Preset().m_Kind, FactoryPreset);
    ASSERT_EQ(effect->Preset().m_Kind, FactoryPreset);

    ParameterMap matching;
    // This value equals the preset's own, so loading a setting must not by itself mark the group
    // as custom; only a differing value may.
    matching.insert("Brgh"_key, 60);
    ASSERT_EQ(GeneralFilter::Instance()->LoadSettingAndNotify(matching), 0);
    EXPECT_EQ(lighting->Preset().m_Kind, FactoryPreset) << "the values still match";

    ParameterMap differing;
    // One differing member for each group: Brgh belongs to Lighting and BEsi to the layer effect,
    // so a single load has to turn both to custom.
    differing.insert("Brgh"_key, 5);
    differing.insert("BEsi"_key, -90);
    ASSERT_EQ(GeneralFilter::Instance()->LoadSettingAndNotify(differing), 0);
    EXPECT_TRUE(lighting->Preset().IsCustom());
    EXPECT_TRUE(effect->Preset().IsCustom());
}

TEST_F(DialogBehaviourTest, ActivateLayerTabFollowsItsPreferenceAcrossARestart) {
    Open();
    EXPECT_TRUE(dialog->m_ActivateLayerTabCheckbox->CheckBox()->isChecked());
    // Goes to the first tab before the action, so finding index 1, the Layers page, afterwards can
    // only be the action's doing.
    auto selectsLayers = [this](const std::function<void()>& action) {
        dialog->m_Tabs->setCurrentIndex(0);
        action();
        return dialog->m_Tabs->currentIndex() == 1;
    };
    auto tool = [this] {
        // Leaves the in-preview tool first, so that choosing it is a change even when it was
        // already active.
        dialog->setHandDrag();
        dialog->setInPreviewTool();
    };
    auto request = [this] { emit dialog->m_MaskControl->SwitchToLayerTab(); };
    EXPECT_TRUE(selectsLayers(tool));
    EXPECT_TRUE(selectsLayers(request));

    QCheckBox* box = dialog->m_ActivateLayerTabCheckbox->CheckBox();
    // The check box sits on the Layers page, which has to be in front for the click.
    dialog->m_Tabs->setCurrentIndex(1);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    ASSERT_FALSE(box->isChecked());
    EXPECT_FALSE(selectsLayers(tool));
    EXPECT_FALSE(selectsLayers(request));

    Close();
    Open();
    EXPECT_FALSE(dialog->m_ActivateLayerTabCheckbox->CheckBox()->isChecked());
    EXPECT_FALSE(dialog->m_ActivateLayerTab);
    EXPECT_FALSE(selectsLayers(tool));
    EXPECT_FALSE(QSettings().value(FilterDialogGroup + "/ActivateLayerTab").toBool());
}

TEST_F(DialogBehaviourTest, OnlyTheInPreviewToolShowsTheMaskOverlay) {
    Open();
    QGraphicsItem* overlay = dialog->m_MaskControl->OverlayItem();
    dialog->setInPreviewTool();
    EXPECT_TRUE(overlay->isVisible());
    dialog->setHandDrag();
    EXPECT_FALSE(overlay->isVisible());
    // Brings the overlay back, so that the zoom tool is tested from a visible overlay and not from
    // the one the hand tool hid.
    dialog->setInPreviewTool();
    dialog->setZoomTool();
    EXPECT_FALSE(overlay->isVisible());
    // A tab change puts the tool's state back.
    overlay->setVisible(true);
    // The target must differ from the current tab, or no tab change would take place: from 2 it
    // goes to 3, from anywhere else to 2.
    dialog->m_Tabs->setCurrentIndex(dialog->m_Tabs->currentIndex() == 2 ? 3 : 2);
    EXPECT_FALSE(overlay->isVisible());
}

TEST(DialogFactory, MakesTheDialogUnlessThePlainWindowIsAskedFor) {
    const MainWindowFactory factory = PigmoraDialogFactory();
    // metaObject() is virtual, so the name is that of the object really made, whatever type the
    // factory returns it as. The second argument asks for the plain window.
    EXPECT_EQ(factory(nullptr, false)->metaObject()->className(),
              QByteArray("pigmora::PigmoraDialog"));
    EXPECT_EQ(factory(nullptr, true)->metaObject()->className(),
              QByteArray("pigmora::FilterWindow"));
}

}  // namespace
}  // namespace pigmora::test
