// The mask tool's panel and values: the layer list and its commands, the keys, and the layer
// set and masks arriving from and going to the parameter map.
#include <algorithm>

#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QSettings>

#include "filter/PresetReference.h"
#include "tests/ui/mask/MaskTestSupport.h"
#include "ui/controls/BrushSliderControl.h"
#include "ui/controls/IntSpinBox.h"
#include "ui/controls/PresetGroupbox.h"
#include "ui/controls/SliderControl.h"
#include "ui/mask/InPreviewButtonControl.h"
#include "ui/mask/ListWidget.h"

namespace pigmora::test {
namespace {

// A valid two-point stroke that the tests load into whichever layer needs paint. It must have the
// form the control writes back, since one test compares a published mask with it character for
// character.
const QString kStroke = StrokeText(0.1f, 1.0f, {{0.5, 0.5}, {0.6, 0.5}});

// Reads the rows from top to bottom, so one comparison checks the number of rows, their titles and
// their order.
QStringList Rows(const QListWidget& list) {
    QStringList rows;
    for (int r = 0; r < list.count(); ++r)
        rows << list.item(r)->text();
    return rows;
}

// The values ValueChanged carried, by key, the last of each.
QMap<int, QString> Published(const QSignalSpy& spy) {
    // insert replaces an earlier value for the same key, which is how the last one wins. A key
    // that was never published reads as an empty string, so comparing it with "0" or "-1" still
    // fails as it should.
    QMap<int, QString> values;
    for (const QList<QVariant>& call : spy)
        values.insert(call[0].toInt(), call[1].value<QVariant>().toString());
    return values;
}

TEST_F(MaskControlTest, ThreeLayersListTheTopLayerFirstAndTheListStaysSixtyHigh) {
    control->SetValueWithKey("PBco"_key, LayerSetText(3, 0));
    EXPECT_EQ(Rows(*control->layerList),
              QStringList({"Layer 3 : Custom", "Layer 2 : Custom", "Layer 1 : Custom"}));
    EXPECT_EQ(control->layerList->height(), 60);
    // Rows run opposite to layer indexes: row = count - 1 - index. The current layer 0 of three is
    // therefore at row 3 - 1 - 0 = 2.
    EXPECT_EQ(control->layerList->currentRow(), 2);
    EXPECT_FALSE(control->newLayerButton->isEnabled());

    QListWidget* list = control->layerList;
    // visualItemRect gives viewport coordinates, so the click has to go to the viewport and not to
    // the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    // Row 0 of three is layer index 3 - 1 - 0 = 2, whose effect size in the test set is 30.
    EXPECT_EQ(control->layers.currentLayer, 2);
    EXPECT_EQ(Global(kEffectSize).toInt(), 30) << "the layer's values go to the panel";
    EXPECT_EQ(oilPanel->MemberControls()[0]->findChild<IntSpinBox*>()->value(), 30);
    EXPECT_EQ(Global("PBco"_key).toString(), control->layers.ToString())
        << "a selection is written silently";
}

TEST_F(MaskControlTest, NewLayerCopiesTheCurrentValuesAndRecordsAnUndoStepEvenAtThree) {
    // A layer's row title shows the name of its preset. The default test layers have none to show
    // and read "Custom".
    const QString detail =
        PresetReference(FactoryPreset, "Paint-LayerEffect", "Detail Brush").ToString();
    ParameterMap values;
    values.insert(kPreset, detail);
    values.insert(kEffectSize, 44);
    LayerSet one;
    one.AddLayer(values);
    control->SetValueWithKey("PBco"_key, one.ToString());
    // Both spies start after the set is loaded, so they count only what the commands below send.
    QSignalSpy undo(control, &InPreviewPaintControl::AddUndoStep);
    QSignalSpy changed(control, &ParameterControl::ValueChanged);

    QTest::mouseClick(control->newLayerButton, Qt::LeftButton);
    // Stops the test here if no layer was added, because layerParameters[1] is read further down.
    ASSERT_EQ(control->layers.layerCount, 2);
    EXPECT_EQ(control->layers.currentLayer, 1);
    EXPECT_EQ(Rows(*control->layerList),
              QStringList({"Layer 2 : Detail Brush", "Layer 1 : Detail Brush"}));
    EXPECT_EQ(control->layers.layerParameters[1]->parameters.value(kEffectSize).toInt(), 44);
    EXPECT_EQ(undo.count(), 1);
    EXPECT_EQ(changed.count(), 0) << "written silently, no redraw";
    // "0" is the text of a layer that exists but has no strokes. "-1" would mean that there is no
    // second layer. Mask keys count from 1, so PBm2 belongs to layer index 1.
    EXPECT_EQ(Global("PBm2"_key).toString(), "0");
    EXPECT_EQ(Global("PBco"_key).toString(), control->layers.ToString());

    // Called directly because the button is disabled at three layers. The first call goes from two
    // to three, the second meets the limit; with the click before, that makes three undo steps.
    control->NewLayerMask();
    control->NewLayerMask();
    EXPECT_EQ(control->layers.layerCount, 3);
    EXPECT_EQ(undo.count(), 3) << "a fourth layer is refused but the step is recorded";
}

TEST_F(MaskControlTest, DeleteNeverRemovesTheLastLayer) {
    QSignalSpy undo(control, &InPreviewPaintControl::AddUndoStep);
    // The click and the direct call both try to delete the only layer. The call tests the
    // command's own guard, whatever state the button is in.
    QTest::mouseClick(control->deleteButton, Qt::LeftButton);
    control->DeleteLayerMask();
    EXPECT_EQ(control->layers.layerCount, 1);
    EXPECT_EQ(undo.count(), 0);

    // Layer index 1 of two is current and so sits at row 2 - 1 - 1 = 0. It gets a stroke, so the
    // layer deleted below is one with paint.
    control->SetValueWithKey("PBco"_key, LayerSetText(2, 1));
    LoadMask(1, kStroke);
    ASSERT_EQ(control->layerList->currentRow(), 0);
    QSignalSpy changed(control, &ParameterControl::ValueChanged);
    QTest::mouseClick(control->deleteButton, Qt::LeftButton);
    EXPECT_EQ(control->layers.layerCount, 1);
    EXPECT_EQ(control->layers.currentLayer, 0);
    EXPECT_EQ(Rows(*control->layerList), QStringList({"Layer 1 : Custom"}));
    // The spy has been running since the start of the test: the two refused deletions added
    // nothing and the real one added a single step.
    EXPECT_EQ(undo.count(), 1);
    const auto published = Published(changed);
    // Unlike adding a layer, deleting one goes out through ValueChanged. The "-1" marks the second
    // slot as having no layer; a mask text left there would bring the layer back when loaded.
    EXPECT_EQ(published.value("PBm2"_key), "-1");
    EXPECT_EQ(published.value("PBco"_key), control->layers.ToString());
}

TEST_F(MaskControlTest, DraggingTheBottomRowOntoTheTopSwapsLayersOneAndThree) {
    control->SetValueWithKey("PBco"_key, LayerSetText(3, 0));
    // Only layer 0 gets a stroke, which makes it possible to tell after the drop where its mask
    // went.
    LoadMask(0, kStroke);
    ListWidget* list = control->layerList;
    QSignalSpy moved(list, &ListWidget::MoveLayer);
    QSignalSpy undo(control, &InPreviewPaintControl::AddUndoStep);

    // A drag as the list's viewport sees it: it enters over the bottom row, drops on the top.
    std::unique_ptr<QMimeData> data(list->model()->mimeData({list->model()->index(2, 0)}));
    const QPoint bottom = list->visualItemRect(list->item(2)).center();
    const QPoint top = list->visualItemRect(list->item(0)).center();
    QDragEnterEvent enter(bottom, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(list->viewport(), &enter);
    QDropEvent drop(top, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(list->viewport(), &drop);
    ASSERT_EQ(moved.count(), 1);
    // The signal carries list rows, not layer indexes: first the row dragged, then the row dropped
    // on.
    EXPECT_EQ(moved[0][0].toInt(), 2);
    EXPECT_EQ(moved[0][1].toInt(), 0);
    EXPECT_EQ(list->count(), 3) << "the list moves no row itself";

    // Rows 2 and 0 stand for layers 0 and 2. Mask and effect values must change places together:
    // the stroke and size 10 end up at index 2, size 30 at index 0.
    EXPECT_TRUE(control->layers.masks[0]->strokes.empty());
    EXPECT_EQ(control->layers.masks[2]->strokes.size(), 1u);
    EXPECT_EQ(control->layers.layerParameters[0]->parameters.value(kEffectSize).toInt(), 30);
    EXPECT_EQ(control->layers.layerParameters[2]->parameters.value(kEffectSize).toInt(), 10);
    // The selection follows the dragged layer from index 0 to index 2.
    EXPECT_EQ(control->layers.currentLayer, 2);
    // Overlay colours belong to the position in the set and do not travel with the layer.
    EXPECT_EQ(control->layers.OverlayColour(0), QColor(255, 0, 255));
    EXPECT_EQ(control->layers.OverlayColour(2), QColor(255, 255, 0));
    EXPECT_EQ(undo.count(), 0) << "a move records no step of its own";

    const QString before = control->layers.ToString();
    // A target row of -1 stands for no row. Turned into a layer index without a check it would
    // give 3 - 1 + 1 = 3, one past the last layer.
    control->moveLayers(2, -1);
    EXPECT_EQ(control->layers.ToString(), before) << "a drop on empty space changes nothing";
}

TEST_F(MaskControlTest, LayerCountFollowsTheMasks) {
    control->SetValueWithKey("PBco"_key, LayerSetText(2, 1));
    // "-1" for a slot that has no layer yet leaves the count alone.
    LoadMask(2, "-1");
    EXPECT_EQ(control->layers.layerCount, 2);
    // A real mask one place past the last layer adds that layer, so index 2 takes the count from 2
    // to 3.
    LoadMask(2, kStroke);
    EXPECT_EQ(control->layers.layerCount, 3);
    // Disabling a layer also drops the ones above it: "-1" at index 1 takes the count from 3 to 1.
    // The current index was 1 and has to come down with it.
    LoadMask(1, "-1");
    EXPECT_EQ(control->layers.layerCount, 1);
    EXPECT_LE(control->layers.currentLayer, 0);
    EXPECT_EQ(Rows(*control->layerList).size(), 1);
}

// A "-1" for layer 1 used to leave no layer and a current index of -1, which every command
// then indexed.
TEST_F(MaskControlTest, AMaskOfLayerOneDisabledFromOutsideLeavesTheDefaultLayer) {
    control->SetValueWithKey("PBco"_key, LayerSetText(2, 1));
    // Put into the map by hand so that the check below can tell whether loading the mask
    // overwrites it.
    GeneralFilter::Instance()->parameters.insert("PBm1"_key, QStringLiteral("-1"));
    QSignalSpy changed(control, &ParameterControl::ValueChanged);
    LoadMask(0, "-1");
    EXPECT_EQ(control->layers.layerCount, 1);
    EXPECT_EQ(control->layers.currentLayer, 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(Global("PBm1"_key).toString(), "-1") << "the loaded text stays until a change";

    // Runs the commands that work on the current layer one after another. Each needs a valid
    // index, and the set must still hold one layer at the end.
    control->EffectSliderChanged(kEffectSize, 12);
    control->NewLayerMask();
    control->DeleteLayerMask();
    control->ClearCurrentMask();
    control->Reset();
    EXPECT_EQ(control->layers.layerCount, 1);
    EXPECT_EQ(control->layers.currentLayer, 0);
    // Once the user changes something, the default layer is published as an existing, empty mask,
    // which replaces the "-1".
    EXPECT_EQ(Published(changed).value("PBm1"_key), "0");

    // A layer set text that describes no layers must also fall back to the single default layer.
    control->SetValueWithKey("PBco"_key, QStringLiteral("0"));
    EXPECT_EQ(control->layers.layerCount, 1);
    EXPECT_EQ(control->layers.currentLayer, 0);
}

TEST_F(MaskControlTest, LoadedLayersHoldExactlyThePanelsKeys) {
    LayerSet set;
    ParameterMap values;
    values.insert(kEffectSize, 7);
    // A key the panel does not have. It must be dropped on loading, while panel keys missing from
    // the text are filled in with "0".
    values.insert("Zzzz"_key, 3);
    set.AddLayer(values);
    control->SetValueWithKey("PBco"_key, set.ToString());
    const ParameterMap& loaded = control->layers.layerParameters[0]->parameters;
    QList<int> expected{kPreset, kEffectRealism, kEffectSize, kEffectThickness};
    // The map returns its keys in ascending numeric order, which need not be the order they are
    // written in here.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(loaded.keys(), expected);
    EXPECT_EQ(loaded.value(kEffectSize).toString(), "7");
    EXPECT_EQ(loaded.value(kEffectThickness).toString(), "0");
    EXPECT_EQ(loaded.value(kPreset).toString(), "0");
}

TEST_F(MaskControlTest, AnEffectChangeWithoutAMaskIsSavedSilentlyAndMarksTheSettingModified) {
    // Cleared first, so that a true value below can only come from the slider change.
    GeneralFilter::Instance()->parameters.insert("SEmo"_key, false);
    QSignalSpy changed(control, &ParameterControl::ValueChanged);
    QSignalSpy undo(control, &InPreviewPaintControl::AddUndoStep);
    control->EffectSliderChanged(kEffectSize, 61);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(undo.count(), 0);
    EXPECT_EQ(Global(kEffectSize).toInt(), 61);
    EXPECT_TRUE(Global("SEmo"_key).toBool());
    EXPECT_TRUE(Global("PBco"_key).toString().contains(" 61")) << "the next save holds it";

    // From here the layer has paint, so the same kind of change affects the picture. The mask text
    // is published unchanged, merely to cause a redraw.
    LoadMask(0, kStroke);
    control->EffectSliderChanged(kEffectSize, 62);
    EXPECT_EQ(Published(changed).value("PBm1"_key), kStroke) << "with a mask the render redraws";
    EXPECT_EQ(undo.count(), 0) << "the effect control records its own step";
}

TEST_F(MaskControlTest, AChangedMaskOfLayerOneFlashesItsHoverOnce) {
    LoadMask(0, kStroke);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(control->maskHoverTimeLine); }, 10000));
    // Kept only to compare addresses and never dereferenced, so it does no harm if the control
    // replaces the timeline.
    const QTimeLine* first = control->maskHoverTimeLine.get();
    EXPECT_EQ(control->hoverAnimLayer, 0);
    LoadMask(0, kStroke);
    // Longer than the one-second delay before a flash, so a second one would have started by now.
    QTest::qWait(1500);
    EXPECT_EQ(control->maskHoverTimeLine.get(), first) << "the same text again shows nothing";
}

// Without a host document the picture takes longer to come up: the flash waits 3 s, not 1 s.
class MaskWithoutDocumentTest : public MaskControlTest {
protected:
    class NoDocumentHost : public FakeHostAdapter {
    public:
        using FakeHostAdapter::FakeHostAdapter;
        // An empty rectangle is how this host reports that it has no document.
        Rect GetDocumentRect() override { return Rect(); }
    };
    std::unique_ptr<FakeHostAdapter> MakeHost(const FakeImageOptions& options) override {
        return std::make_unique<NoDocumentHost>(options);
    }
};

TEST_F(MaskWithoutDocumentTest, AChangedMaskOfLayerOneFlashesLater) {
    LoadMask(0, kStroke);
    // Lies between the two delays: a flash by now would mean the short wait was used.
    QTest::qWait(1500);
    EXPECT_FALSE(control->maskHoverTimeLine) << "not before three seconds";
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(control->maskHoverTimeLine); }, 10000));
    EXPECT_EQ(control->hoverAnimLayer, 0);
}

TEST_F(MaskControlTest, ResetKeyTypesInTextFieldsAndResetsOverThePreview) {
    control->SetValueWithKey("PBco"_key, LayerSetText(3, 2));
    for (int i = 0; i < 3; ++i)
        LoadMask(i, kStroke);
    // The field is a local with the window as its parent. It is destroyed first and removes itself
    // from the window, so it is not deleted twice.
    QLineEdit field(window.get());
    field.show();
    // The same key goes to a text field first: it must arrive as a letter and leave all three
    // layers in place.
    QTest::keyClick(&field, Qt::Key_R);
    EXPECT_EQ(field.text(), "r");
    EXPECT_EQ(control->layers.layerCount, 3);

    QSignalSpy undo(control, &InPreviewPaintControl::AddUndoStep);
    QTest::keyClick(view->viewport(), Qt::Key_R);
    EXPECT_EQ(control->layers.layerCount, 1);
    EXPECT_TRUE(control->layers.masks[0]->strokes.empty());
    // Layer index 2 with size 30 was current, so a 10 here shows that its values did not survive
    // the reset.
    EXPECT_EQ(control->layers.layerParameters[0]->parameters.value(kEffectSize).toInt(), 10);
    EXPECT_EQ(undo.count(), 1);
}

TEST_F(MaskControlTest, BrushKeysStepTheSizeAndSetTheAmount) {
    QSignalSpy size(control, &InPreviewPaintControl::SetBrushSizeSlider);
    // Out of range on purpose: 150 is limited to 100, and the field, the signal and the spin box
    // must all show the limited value.
    control->SetBrushSize(150);
    EXPECT_EQ(control->brushSize, 100.0f);
    EXPECT_EQ(size.last()[1].value<QVariant>().toInt(), 100);
    EXPECT_EQ(control->sizeSlider->SpinBox()->value(), 100);
    QTest::keyClick(view->viewport(), Qt::Key_BracketRight);
    EXPECT_EQ(control->brushSize, 100.0f);
    EXPECT_EQ(size.last()[1].value<QVariant>().toInt(), 100);
    // At 0 the left bracket has nowhere to go, and the right one then steps by 1 to 1.
    control->SetBrushSize(0);
    QTest::keyClick(view->viewport(), Qt::Key_BracketLeft);
    EXPECT_EQ(control->brushSize, 0.0f);
    QTest::keyClick(view->viewport(), Qt::Key_BracketRight);
    EXPECT_EQ(control->brushSize, 1.0f);

    // A digit sets the amount to ten times its value, so 7 gives 70. 0 is the exception and gives
    // 100.
    QTest::keyClick(view->viewport(), Qt::Key_7);
    EXPECT_EQ(control->brushFlow, 70.0f);
    EXPECT_EQ(control->amountSlider->SpinBox()->value(), 70);
    EXPECT_TRUE(control->brushInCenter);
    QTest::keyClick(view->viewport(), Qt::Key_0);
    EXPECT_EQ(control->brushFlow, 100.0f);

    IntSpinBox* spin = control->featherSlider->SpinBox();
    // With the text selected the digit replaces it. Had the key reached the tool instead, the
    // amount would have become 30.
    spin->selectAll();
    QTest::keyClick(spin, Qt::Key_3);
    EXPECT_EQ(control->brushFlow, 100.0f) << "a digit in a spin box belongs to it";
}

TEST_F(MaskControlTest, HeldEraseKeyErasesOnlyWhileHeldAndATapStays) {
    QWidget* port = view->viewport();
    QTest::keyPress(port, Qt::Key_E);
    EXPECT_TRUE(control->eraseMode);
    // Auto-repeat comes as press/release pairs marked as repeated.
    for (QEvent::Type type : {QEvent::KeyRelease, QEvent::KeyPress}) {
        // The last argument marks the event as auto-repeat. The repeated release must not end
        // erasing; only the real one below does.
        QKeyEvent repeat(type, Qt::Key_E, Qt::NoModifier, QStringLiteral("e"), true);
        QApplication::sendEvent(port, &repeat);
    }
    QTest::keyRelease(port, Qt::Key_E);
    EXPECT_FALSE(control->eraseMode) << "held: back to painting on release";
    EXPECT_TRUE(control->addButton->isChecked());

    // A press and release with no repeat between them counts as a tap, so erasing stays on until
    // another key or button ends it.
    QTest::keyClick(port, Qt::Key_E);
    EXPECT_TRUE(control->eraseMode) << "a tap stays";
    EXPECT_TRUE(control->eraseButton->isChecked());
    QTest::keyClick(port, Qt::Key_B);
    EXPECT_FALSE(control->eraseMode);
}

TEST_F(MaskControlTest, KeysDuringAStrokeAreNotConsumed) {
    // Set by hand, so the key handling is tested without a real pointer stroke.
    control->strokeInProgress = true;
    for (int code : {Qt::Key_B, Qt::Key_E, Qt::Key_M, Qt::Key_R, Qt::Key_7, Qt::Key_BracketLeft}) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
        // The filter is called directly for its return value: false lets Qt pass the event on to
        // the widget.
        EXPECT_FALSE(control->eventFilter(view->viewport(), &press)) << code;
    }
    // Cleared so that the last check depends on the tool being hidden and not on a stroke.
    control->strokeInProgress = false;
    control->SetVisible(false);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier);
    EXPECT_FALSE(control->eventFilter(view->viewport(), &press)) << "a hidden tool passes keys on";
}

TEST_F(MaskControlTest, EraseShowsTheOverlayAndPaintHidesItOnlyWhenEraseDid) {
    ASSERT_FALSE(control->overlayShown);
    QTest::mouseClick(control->eraseButton, Qt::LeftButton);
    EXPECT_TRUE(control->overlayShown);
    EXPECT_TRUE(control->showButton->isChecked());
    QTest::mouseClick(control->addButton, Qt::LeftButton);
    EXPECT_FALSE(control->overlayShown);

    QTest::mouseClick(control->showButton, Qt::LeftButton);
    ASSERT_TRUE(control->overlayShown);
    // The overlay is already on, so erase does not count as having shown it and the paint button
    // leaves it alone.
    QTest::mouseClick(control->eraseButton, Qt::LeftButton);
    QTest::mouseClick(control->addButton, Qt::LeftButton);
    EXPECT_TRUE(control->overlayShown) << "shown by the user, it stays";
}

TEST_F(MaskControlTest, TheMediumShowsItsOwnEffectPanelAndTheSlidersStoreTheirValues) {
    control->SetFilterMode(kPastel);
    // isVisibleTo asks whether the panel would show if the window did, so the result does not
    // depend on the window being on screen.
    EXPECT_TRUE(pastelPanel->isVisibleTo(window.get()));
    EXPECT_FALSE(oilPanel->isVisibleTo(window.get()));
    // A filter with no effect panel here: the one shown before must still be hidden.
    control->SetFilterMode("FiXX"_key);
    EXPECT_FALSE(pastelPanel->isVisibleTo(window.get()));

    control->SetFeatherSize(33);
    // The feather is stored as soon as it is set. The key is spelled out in full, so renaming it
    // in the control fails here instead of silently losing stored values.
    EXPECT_EQ(QSettings().value("FilterDialog/Brush Control (1346528869)").toInt(), 33);
    EXPECT_EQ(control->brushFeather, 33.0f);
}

}  // namespace
}  // namespace pigmora::test
