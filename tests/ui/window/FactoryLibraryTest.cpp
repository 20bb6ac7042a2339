// The factory library as it ships: every file of the generated factory folder read back through
// the product's own readers (the setting file reader, the factory tree's listing, the preset
// references the groups resolve) and checked against the dialog's tables, which decide what
// the window offers; every look rendered; the Factory Default opened in the real dialog.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QSet>

#include "filter/FilterFactory.h"
#include "filter/LayerSet.h"
#include "filter/ParameterRegistry.h"
#include "filter/PigmoraParameters.h"
#include "filter/PresetReference.h"
#include "filter/SettingFile.h"
#include "image/KVImageBuffer.h"
#include "platform/AppFolders.h"
#include "render/FinalRender.h"
#include "render/RenderContext.h"
#include "styles/Media.h"
#include "tests/ui/window/DialogTestSupport.h"
#include "tools/factory_settings/FactoryLibrary.h"
#include "ui/controls/PresetComboBox.h"
#include "ui/controls/PresetGroupbox.h"
#include "ui/settings/SettingsTreeWidget.h"
#include "ui/window/PigmoraDialogTables.h"

namespace pigmora {
namespace {

// A throwaway filter declares its parameters and then writes its reset values into the map.
// InitParameters has to come before ResetParameters. Callers use either the map or just the side
// effect of having set up a filter.
ParameterMap Defaults() {
    PigmoraFilterDescription filter;
    filter.InitParameters();
    ParameterMap defaults;
    filter.ResetParameters(defaults);
    return defaults;
}

// The check is an EXPECT because an ASSERT cannot stand in a function that returns a value. With
// an empty root the test is marked as failed but goes on with the empty string.
QString FactoryRoot() {
    const QString root = FactorySettingsFolder();
    EXPECT_FALSE(root.isEmpty());
    return root;
}

// What the window shows for a group: its rows, which decide the preset's keys and ranges.
QList<PanelRow> GroupRows(const FactoryPresetGroup& group) {
    // These six groups are told apart by name alone; their rows do not depend on a medium. A group
    // added under a new name ends up in the layer-effect branch below and fails there until it
    // gets a line of its own.
    if (group.name == "Colors")
        return ColorAdjustmentRows();
    if (group.name == "Tone")
        return ToneAdjustmentRows();
    if (group.name == "Canvas")
        return CanvasRows();
    if (group.name == "Lighting")
        return LightingRows();
    if (group.name == "Vignette")
        return VignetteRows();
    if (group.name == "Stylize-Pen")
        return StylizePenRows();
    // What is left must be a layer-effect group: one medium, whose own group name is this group's
    // name. value(0) gives a default value on an empty list, so a group without media fails the
    // count instead of reading out of range.
    EXPECT_EQ(group.media.size(), 1) << qPrintable(group.name);
    EXPECT_EQ(QString::fromLatin1(LayerEffectGroupName(group.media.value(0))), group.name);
    return LayerEffectRows(group.media.value(0));
}

// The rows of every medium together, for looks that may paint with any of them. A key that stands
// in the rows of several media occurs here more than once, and ExpectOffered then checks each
// occurrence.
QList<PanelRow> AllRows() {
    QList<PanelRow> rows;
    for (const ListEntry& medium : ModeEntries())
        rows += BackgroundRows(medium.value) + LayerEffectRows(medium.value);
    return rows + ColorAdjustmentRows() + ToneAdjustmentRows() + CanvasRows() + LightingRows() +
           VignetteRows() + StylizePenRows();
}

// A value a control of the window can show: within a slider's or dial's range, one of a list's
// entries.
void ExpectOffered(const QString& where, ParameterKey key, const QVariant& value,
                   const QList<PanelRow>& rows) {
    // The loop does not stop at the first match, so a key with several rows has to satisfy all of
    // them. A key without a row passes unnoticed; a caller that must rule that out compares the
    // key sets itself.
    for (const PanelRow& row : rows) {
        if (row.key != key)
            continue;
        SCOPED_TRACE(qPrintable(where + " " + KeyToText(key)));
        // A list has no range: its entries' values may have gaps, so the value has to equal one of
        // them.
        if (row.control == PanelControl::List) {
            QList<int> values;
            for (const ListEntry& e : row.entries)
                values << e.value;
            EXPECT_TRUE(values.contains(value.toInt())) << value.toInt();
        } else if (row.control != PanelControl::Color && row.control != PanelControl::Checkbox) {
            // Both ends belong to the range. Colors and checkboxes have no minimum or maximum to
            // hold a value against and are passed over.
            EXPECT_GE(value.toInt(), row.minimum);
            EXPECT_LE(value.toInt(), row.maximum);
        }
    }
}

QStringList SettingFiles(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, {"*.f1s"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // The directory iterator promises no order, so sorting keeps the order of the checks and their
    // messages the same from run to run.
    files.sort();
    return files;
}

// The readers convert values through the parameter registry, which a filter fills.
class FactoryLibraryTest : public ::testing::Test {
protected:
    // The returned map is dropped; only what the call leaves in the registry matters here.
    void SetUp() override { Defaults(); }
};

// Holds the tree against the dialog's list of media in both directions, then opens the listed
// files to see that a look's stored medium agrees with the category it is listed under.
TEST_F(FactoryLibraryTest, TheFactoryTreeListsEveryMediumsLooksInItsCategory) {
    SettingsTreeWidget tree(false);
    ASSERT_TRUE(tree.SetSettingsFolder("Pigmora"));
    ASSERT_NE(tree.FindSettingItem("Factory Default", ""), nullptr);

    QStringList media;
    for (const ListEntry& e : ModeEntries())
        media << QString::fromLatin1(e.text);
    QStringList categories = tree.Categories();
    // Compared as sets because the order of the categories is not under test. A medium without a
    // category fails as well as a category without a medium.
    EXPECT_EQ(QSet<QString>(categories.begin(), categories.end()),
              QSet<QString>(media.begin(), media.end()));

    int looks = 0;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree.topLevelItem(i);
        // Top-level items without children hold no looks to count. An item that has children is
        // taken for a category and needs at least three.
        if (top->childCount() == 0)
            continue;
        SCOPED_TRACE(qPrintable(top->text(0)));
        EXPECT_GE(top->childCount(), 3);
        looks += top->childCount();
        // Every look of a category paints with that medium.
        for (int c = 0; c < top->childCount(); ++c) {
            ParameterMap map;
            // The item carries the path of its file under Qt::UserRole. The map is new for each
            // look, so a file without "FiMO" cannot pass on the value of the look before it.
            ASSERT_TRUE(SettingFile().Read(top->child(c)->data(0, Qt::UserRole).toString(), map));
            EXPECT_EQ(MediumCategory(map.value("FiMO"_key).toInt()), top->text(0))
                << qPrintable(top->child(c)->text(0));
        }
    }
    // Counts the looks inside categories only, so settings at the top level do not help to reach
    // 30.
    EXPECT_GE(looks, 30);
}

// A file can be read successfully and still hold a value that was written as an error, so the raw
// text is searched as well as parsed.
TEST_F(FactoryLibraryTest, EveryShippedFileReadsBackWithoutAnErrorValue) {
    const QStringList files = SettingFiles(FactoryRoot());
    // Without this guard a wrong or empty folder would give an empty list, and the loop below
    // would pass without checking anything.
    ASSERT_GT(files.size(), 100);
    for (const QString& path : files) {
        SCOPED_TRACE(qPrintable(path));
        ParameterMap map;
        // An EXPECT, so that a file that cannot be parsed still has its raw text searched below.
        EXPECT_TRUE(SettingFile().Read(path, map));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(">error")) << "an unresolved default";
    }
}

// The descriptions are what Save and the trees' tool tips show beside the window's own texts
// ("Color", "Gray Matte"), so they spell as the window does. The names stay as shipped: stored
// settings refer to presets by name.
TEST_F(FactoryLibraryTest, EveryShippedDescriptionSpellsAsTheWindowDoes) {
    const QStringList files = SettingFiles(FactoryRoot());
    ASSERT_GT(files.size(), 100);
    for (const QString& path : files) {
        SCOPED_TRACE(qPrintable(path));
        ParameterMap map;
        ASSERT_TRUE(SettingFile().Read(path, map));
        // The description comes in two forms: one text under "SEde" and a map of texts under
        // "SEld", of which only the values are looked at. A file without either adds an empty text
        // or nothing, and both pass.
        QStringList descriptions{map.value("SEde"_key).toString()};
        for (const QVariant& text : map.value("SEld"_key).toMap())
            descriptions.append(text.toString());
        for (const QString& description : descriptions) {
            // The search finds parts of words in any case, so "Greyish" fails just as "grey" does.
            for (const char* british : {"colour", "grey", "fibre"})
                EXPECT_FALSE(description.contains(QLatin1String(british), Qt::CaseInsensitive))
                    << qPrintable(description);
        }
    }
}

// Goes through the generator's groups folder by folder and compares each preset file with the rows
// of the box that shows it. The last part looks at the canvas presets as a whole, where one file
// alone cannot tell whether the choice is wide enough.
TEST_F(FactoryLibraryTest, EveryGroupOffersItsPresetsWithExactlyTheKeysOfItsBox) {
    const QString root = FactoryRoot();
    QStringList groups;
    for (const FactoryPresetGroup& group : FactoryPresetGroups()) {
        const QList<PanelRow> rows = GroupRows(group);
        QSet<int> boxKeys;
        for (const PanelRow& row : rows)
            boxKeys.insert(row.key);
        // A mirror is a further folder that must meet the same demands as the group itself, so it
        // is checked against the same rows and its name counts as a group present in the library.
        for (const QString& folder : QStringList{group.name} + group.mirrors) {
            SCOPED_TRACE(qPrintable(folder));
            groups << folder;
            // Takes only the files directly in the folder, unlike SettingFiles, which also goes
            // into subfolders.
            const QStringList files =
                QDir(root + "/" + folder).entryList({"*.f1s"}, QDir::Files, QDir::Name);
            EXPECT_GE(files.size(), 3);
            for (const QString& file : files) {
                SCOPED_TRACE(qPrintable(file));
                // The group's menu lists a file only when its header names the group.
                const PresetReference reference(folder, "Factory: " + file.chopped(4));
                // chopped(4) takes off ".f1s", so a file Soft.f1s is asked for as "Factory: Soft".
                // A reference that shows as Custom fails here even though the file is in the
                // folder.
                EXPECT_NE(reference.DisplayName(), QObject::tr("Custom"));
                ParameterMap map;
                ASSERT_TRUE(SettingFile().Read(reference.FilePath(), map));
                QSet<int> keys;
                for (auto it = map.cbegin(); it != map.cend(); ++it) {
                    // Keys that begin with "SE", such as the descriptions "SEde" and "SEld",
                    // describe the setting itself and have no control in the box, so they stay out
                    // of the comparison.
                    if (KeyToText(it.key()).startsWith("SE"))
                        continue;
                    keys.insert(it.key());
                    ExpectOffered(file, it.key(), it.value(), rows);
                }
                // Set equality catches both mistakes: a key of the box that the preset leaves
                // unset, and a key in the preset that the box does not show. ExpectOffered alone
                // would let the second one through.
                EXPECT_EQ(keys, boxKeys);
            }
        }
    }
    // Every medium's layer-effect group is in the library.
    for (const ListEntry& medium : ModeEntries())
        EXPECT_TRUE(groups.contains(QString::fromLatin1(LayerEffectGroupName(medium.value))));

    // One canvas preset at least for each family of grounds the list offers.
    QSet<QString> families;
    // This part reads the generator's table instead of the files, with the values worked out on
    // top of the defaults.
    for (const FactoryPresetFile& preset : FactoryPresets()) {
        if (preset.group != "Canvas")
            continue;
        const int code = PresetParameterValues(preset, Defaults()).value("CVpt"_key).toInt();
        // Turns the stored code back into its text in the list. The family is the part before the
        // first comma, so a text such as "Paper, Rough" counts as "Paper", and a text without a
        // comma counts whole.
        for (const PanelRow& row : CanvasRows()) {
            for (const ListEntry& e : row.entries) {
                if (row.key == "CVpt"_key && e.value == code)
                    families.insert(QString::fromLatin1(e.text).section(',', 0, 0));
            }
        }
    }
    EXPECT_TRUE(families.contains("Canvas") && families.contains("Paper") &&
                families.contains("Other"))
        << qPrintable(QStringList(families.begin(), families.end()).join(", "));
}

// Each look's groups show their presets unmodified once it loads: the stored reference names a
// file of the group, and the look's values for the group's keys are that file's.
TEST_F(FactoryLibraryTest, EveryLookNamesThePresetsItHoldsAndStaysWithinTheControls) {
    const QString root = FactoryRoot();
    const QList<PanelRow> rows = AllRows();
    for (const QString& path : SettingFiles(root + "/Pigmora")) {
        SCOPED_TRACE(qPrintable(path));
        ParameterMap look = Defaults();
        ASSERT_TRUE(SettingFile().Read(path, look));
        // The look's medium decides the rest of the test: which keys are checked against the
        // controls and which groups must hold a preset.
        const ParameterKey medium = look.value("FiMO"_key).toInt();
        ASSERT_NE(LayerEffectGroupOf(medium), nullptr);
        // The map starts from the defaults and so also holds keys that mean nothing to this
        // medium. They are skipped, since no control of this look shows them.
        for (auto it = look.cbegin(); it != look.cend(); ++it) {
            if (ParameterRegistry::Instance().AppliesToStyle(it.key(), medium))
                ExpectOffered(QFileInfo(path).fileName(), it.key(), it.value(), rows);
        }

        // The look stores its layers as one text under "PBco". The layer count is asserted before
        // the first layer is touched, because indexing an empty list would be out of range.
        LayerSet layers;
        layers.FromString(look.value("PBco"_key).toString());
        ASSERT_EQ(layers.layerCount, 1);
        const ParameterMap layer = layers.layerParameters[0]->parameters;
        for (const FactoryPresetGroup& group : FactoryPresetGroups()) {
            // An empty media list means that the group belongs to every medium. Otherwise only
            // looks of the listed media have to name one of its presets.
            if (!group.media.isEmpty() && !group.media.contains(medium))
                continue;
            // A relative group keeps its values and its reference in the layer, the others in the
            // look itself. Both must come from the same map, or a correct reference would be
            // compared with foreign values.
            const ParameterMap& values = group.relative ? layer : look;
            const QString text =
                (group.relative ? layer : look).value(group.referenceKey).toString();
            SCOPED_TRACE(qPrintable(group.name + ": " + text));
            const PresetReference reference(group.name, text);
            // Asserted before FilePath is used, as the next step needs a reference that resolved
            // to a factory file.
            ASSERT_EQ(reference.m_Kind, FactoryPreset);
            ParameterMap preset;
            ASSERT_TRUE(SettingFile().Read(reference.FilePath(), preset));
            // Values are compared as texts, so a number 5 in one map equals a "5" read as text in
            // the other.
            for (ParameterKey key : group.keys) {
                EXPECT_EQ(values.value(key).toString(), preset.value(key).toString())
                    << qPrintable(KeyToText(key));
            }
        }
    }
}

// A first stroke changes the picture: the layer effect the Factory Default stores acts at once.
TEST_F(FactoryLibraryTest, EveryLookRendersAndAStrokeOfTheDefaultsLayerChangesIt) {
    RegisterMedia();
    // Converted to three bytes per pixel without alpha, which the copies of width * 3 bytes and
    // the three-byte comparisons below rely on.
    const QImage photo = QImage(QStringLiteral(PIGMORA_TESTDATA_DIR "/photos/chelsea.jpg"))
                             .convertToFormat(QImage::Format_RGB888);
    ASSERT_FALSE(photo.isNull());
    const Rect r(0, 0, photo.width(), photo.height());
    // Each call makes its own input, output and filter, so one look's pixels cannot show up in the
    // next one's result.
    auto render = [&](const ParameterMap& parameters) {
        auto input = std::make_shared<KVImageBuffer>(r, 1, 3);
        // Copied row by row because QImage pads its rows to a multiple of four bytes: a row of 5
        // pixels has 15 bytes of color but takes 16. One copy of the whole block would shift each
        // further row.
        for (int y = 0; y < photo.height(); ++y)
            std::memcpy(input->PixelAddress(0, y), photo.constScanLine(y), photo.width() * 3);
        auto output = std::make_shared<KVImageBuffer>(r, 1, 3);
        // The maker is installed before CreateFilter asks for a filter.
        InstallPigmoraFilterMaker();
        std::shared_ptr<Filter> filter = CreateFilter(0);
        RenderContext context(nullptr, nullptr, filter, 1.0, true, parameters, PixelFormat::RGB(),
                              r, r, r, kPurposeFinal, input, output, nullptr, nullptr);
        // The lambda returns a buffer, so this cannot be an ASSERT. After a failed render the
        // comparisons still run on whatever the output holds.
        EXPECT_TRUE(RenderFinalImage(context).IsSuccess());
        return output;
    };
    // Counts the pixels that differ in at least one channel, however slightly, over the full
    // height and the columns from x0 up to but not including x1.
    auto differing = [&](const KVImageBuffer& a, const KVImageBuffer& b, int x0, int x1) {
        int n = 0;
        for (int y = 0; y < photo.height(); ++y) {
            for (int x = x0; x < x1; ++x)
                n += std::memcmp(a.PixelAddress(x, y), b.PixelAddress(x, y), 3) != 0;
        }
        return n;
    };

    const QString root = FactoryRoot();
    for (const QString& path : SettingFiles(root + "/Pigmora")) {
        SCOPED_TRACE(qPrintable(path));
        ParameterMap look = Defaults();
        ASSERT_TRUE(SettingFile().Read(path, look));
        const auto painting = render(look);
        auto photoBuffer = std::make_shared<KVImageBuffer>(r, 1, 3);
        for (int y = 0; y < photo.height(); ++y)
            std::memcpy(photoBuffer->PixelAddress(0, y), photo.constScanLine(y), photo.width() * 3);
        // More than half of the pixels must have changed: for a photo of 400 by 300 that is more
        // than 60000 of 120000. A render that just passed the photo through would give 0.
        EXPECT_GT(differing(*painting, *photoBuffer, 0, photo.width()),
                  photo.width() * photo.height() / 2);

        // All looks are rendered, but only the Factory Default goes on to the stroke.
        if (QFileInfo(path).completeBaseName() != "Factory Default")
            continue;
        ParameterMap stroked = look;
        // One broad stroke down the right half.
        QStringList mask{"1", "0.8", "0", "1", "11"};
        // Adds eleven points in a straight line: x stays at 0.8 while y runs 0, 0.1, 0.2 and so on
        // to 1, the full height of the picture.
        for (int i = 0; i <= 10; ++i)
            mask << "0.8" << QString::number(i * 0.1);
        stroked.insert("PBm1"_key, mask.join(' '));
        const auto strokedPainting = render(stroked);
        // Only the right-hand quarter is compared, where the stroke runs. A fortieth of the whole
        // picture is a tenth of that quarter: at 400 by 300 the quarter has 30000 pixels and more
        // than 3000 must differ.
        EXPECT_GT(differing(*painting, *strokedPainting, photo.width() * 3 / 4, photo.width()),
                  photo.width() * photo.height() / 40);
    }
}

// Adds nothing to DialogTest, which brings the dialog and Open(); it only gives the test a suite
// name that fits this file.
class FactoryDefaultDialogTest : public test::DialogTest {};

TEST_F(FactoryDefaultDialogTest, TheLayersTabOpensOnTheStoredLayerEffectUnmodified) {
    Open();
    // value() gives a null pointer for a key without a box, so the pointer is asserted before it
    // is used.
    PresetGroupbox* effect = dialog->m_LayerEffectGroups.value("FiOP"_key);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->Combo()->currentText(), "Detail Brush");
    // The name in the combo box alone would not prove much, as it could stand beside changed
    // values. This second check compares the values in the box with the preset's.
    EXPECT_TRUE(effect->CurrentValuesMatchPreset());
}

}  // namespace
}  // namespace pigmora
