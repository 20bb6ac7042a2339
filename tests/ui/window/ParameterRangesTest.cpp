// The parameter registry holds every number from outside to the range its control offers;
// these ranges and the dialog's tables and built controls must never drift apart.
#include <QComboBox>

#include "filter/ParameterRegistry.h"
#include "tests/ui/window/DialogTestSupport.h"
#include "ui/controls/CustomSlider.h"
#include "ui/controls/ListBoxControl.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/window/PigmoraDialogTables.h"

namespace pigmora::test {
namespace {

// Entries of a list that are no four-letter codes are small numbers, held to their span.
bool IsNumberList(const QList<int>& values) {
    return std::all_of(values.cbegin(), values.cend(), [](int v) { return v >= 0 && v < 256; });
}

// What the registry says about a key, as "min..max" or "none".
QString RegistryRange(ParameterKey key) {
    int minimum = 0, maximum = 0;
    if (!ParameterRegistry::Instance().GetRange(key, minimum, maximum))
        return QStringLiteral("none");
    return QStringLiteral("%1..%2").arg(minimum).arg(maximum);
}

QString ListRange(const QList<int>& values) {
    if (!IsNumberList(values))
        return QStringLiteral("none");
    const auto [low, high] = std::minmax_element(values.cbegin(), values.cend());
    return QStringLiteral("%1..%2").arg(*low).arg(*high);
}

QList<QList<PanelRow>> AllTables() {
    QList<QList<PanelRow>> tables = {StylizePenRows(), ColorAdjustmentRows(), ToneAdjustmentRows(),
                                     CanvasRows(),     LightingRows(),        VignetteRows(),
                                     DebugRows()};
    for (const ListEntry& medium : ModeEntries()) {
        tables.append(BackgroundRows(medium.value));
        tables.append(LayerEffectRows(medium.value));
    }
    return tables;
}

class ParameterRangesTest : public DialogTest {};

TEST_F(ParameterRangesTest, TablesControlsAndRegistryOfferTheSameRanges) {
    Open();
    QSet<ParameterKey> shown;
    for (const QList<PanelRow>& rows : AllTables()) {
        for (const PanelRow& row : rows) {
            SCOPED_TRACE(KeyToText(row.key).toStdString());
            QString range;
            switch (row.control) {
                case PanelControl::Slider:
                case PanelControl::Rotation:
                case PanelControl::Inclination:
                    range = QStringLiteral("%1..%2").arg(row.minimum).arg(row.maximum);
                    break;
                case PanelControl::List: {
                    QList<int> values;
                    for (const ListEntry& e : row.entries)
                        values.append(e.value);
                    range = ListRange(values);
                    break;
                }
                default:
                    continue;
            }
            EXPECT_EQ(RegistryRange(row.key), range);
            if (range != "none")
                shown.insert(row.key);
        }
    }
    for (ParameterControl* control : dialog->findChildren<ParameterControl*>()) {
        // The mask brush's own controls edit no parameter of the map.
        if (!ParameterRegistry::Instance().IsRegistered(control->Key()))
            continue;
        SCOPED_TRACE(KeyToText(control->Key()).toStdString());
        if (auto* slider = qobject_cast<IntSliderControl*>(control)) {
            EXPECT_EQ(RegistryRange(control->Key()), QStringLiteral("%1..%2")
                                                         .arg(slider->Slider()->minimum())
                                                         .arg(slider->Slider()->maximum()));
        } else if (auto* dial = qobject_cast<RotationControl*>(control)) {
            EXPECT_EQ(RegistryRange(control->Key()), QStringLiteral("0..%1").arg(dial->Maximum()));
        } else if (auto* list = qobject_cast<ListBoxControl*>(control)) {
            QList<int> values;
            for (int i = 0; i < list->ComboBox()->count(); ++i)
                values.append(list->ComboBox()->itemData(i).toInt());
            EXPECT_EQ(RegistryRange(control->Key()), ListRange(values));
        }
    }
    // And no range in the registry that no control offers.
    const auto& records = ParameterRegistry::Instance().Records();
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        EXPECT_TRUE(!it->ranged || shown.contains(it.key())) << KeyToText(it.key()).toStdString();
    }
}

}  // namespace
}  // namespace pigmora::test
