/*
 * Describes the filter without rendering: it registers the parameters of the ten media, holds
 * values to the ranges of the dialog's controls and turns settings of the previous version into
 * current ones. One fixed range table serves both InitParameters(), which copies it into the
 * shared registry, and GetControlRange(), on which HoldLayerValues() relies. For an import,
 * UpgradeOldSetting() has to come before AdaptImportedSetting(): the first plants a temporary
 * 'StrL' value that the second uses and removes. Media() links the previous filter names to the
 * current codes and is also the base for the checks of 'FiMO'.
 */
#include "filter/PigmoraParameters.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "filter/GeneralFilter.h"
#include "filter/IHostAdapter.h"
#include "platform/AppFolders.h"

#include "filter/LayerSet.h"
#include "filter/ParameterRegistry.h"
#include "filter/PresetReference.h"
#include "image/KVColor.h"

namespace pigmora {

namespace {

// These codes are data as well as names: IsMediumCode() compares 'FiMO' values with them and
// AdaptImportedSetting() writes them into imported settings.
constexpr ParameterKey kOilPaint = "FiOP"_key;
constexpr ParameterKey kImpasto = "FiIM"_key;
constexpr ParameterKey kPastel = "FiPA"_key;
constexpr ParameterKey kPencilSketch = "FiPS"_key;
constexpr ParameterKey kInk = "FiIN"_key;
constexpr ParameterKey kColorPencil = "FiCP"_key;
constexpr ParameterKey kComics = "FiCO"_key;
constexpr ParameterKey kWatercolor = "FiWA"_key;
constexpr ParameterKey kPointillism = "FiPO"_key;
constexpr ParameterKey kStylize = "FiST"_key;

// Every medium but the given ones.
QList<int> AllBut(std::initializer_list<int> keep) {
    // Goes through Media() and not a list of its own, so a medium added there is excluded from the
    // AllBut() parameters until it is named in their braces.
    QList<int> codes;
    for (const MediumInfo& m : Media()) {
        if (std::find(keep.begin(), keep.end(), m.code) == keep.end())
            codes.append(m.code);
    }
    return codes;
}

QString ColorText(unsigned char r, unsigned char g, unsigned char b) {
    return KVColor(r, g, b).ToString();
}

QString FactoryReference(const char* group, const char* name) {
    return PresetReference(FactoryPreset, group, name).ToString();
}

struct Entry {
    ParameterKey key;
    int type;
    QVariant value;
    const char* name;
    // When this is empty, InitParameters() skips SetStyleList() and the parameter stays
    // unrestricted.
    QList<int> notFor;
};

// Both ends belong to the range. A key should stand in one range only, since GetControlRange()
// stops at the first hit.
struct ControlRange {
    int minimum;
    int maximum;
    QList<ParameterKey> keys;
};

// The values the dialog's controls offer (sliders, dials, lists of small numbers); values
// from outside are held to them, so that a setting cannot ask a render for endless work.
// Built once and never changed, so render threads read it without the registry.
const QList<ControlRange>& ControlRanges() {
    static const QList<ControlRange> ranges = {
        {0, 100, {"PTbs"_key, "PTet"_key, "PTth"_key, "PTco"_key, "PTma"_key, "PTsc"_key,
                  "COcv"_key, "STtr"_key, "COss"_key, "STnl"_key, "STpw"_key, "STss"_key,
                  "STpa"_key, "PSrc"_key, "PSgc"_key, "PSbc"_key, "CVpa"_key, "CVcs"_key,
                  "BKva"_key, "BKvf"_key, "BKda"_key, "Brgh"_key, "Shrp"_key, "DEs1"_key,
                  "DEs2"_key, "DEs3"_key}},
        // Layer effects are relative to the background layer.
        {-100,
         100,
         {"BEpr"_key, "BEsi"_key, "BEbt"_key, "BEbl"_key, "BEcu"_key, "BEco"_key, "BEcv"_key,
          "CObb"_key, "COcb"_key, "COsb"_key, "COwa"_key, "BKvs"_key}},
        {0, 360, {"PIsd"_key, "Drct"_key}},
        {0, 90, {"BEsd"_key, "INcl"_key}},
        {3, 12, {"STcl"_key}},
        {0, 3, {"PTbp"_key, "BEbs"_key}},
        {0, 2, {"PTst"_key, "BEps"_key}},
    };
    return ranges;
}

}  // namespace

bool GetControlRange(ParameterKey key, int& minimum, int& maximum) {
    // The two outputs are written only on a hit, so a caller that gets false keeps the values it
    // passed in.
    for (const ControlRange& range : ControlRanges()) {
        if (range.keys.contains(key)) {
            minimum = range.minimum;
            maximum = range.maximum;
            return true;
        }
    }
    return false;
}

void HoldLayerValues(ParameterMap& map) {
    // The loop head has no increment because erase() already returns the next entry; a further
    // step after it would skip one.
    for (auto it = map.begin(); it != map.end();) {
        int minimum = 0, maximum = 0;
        // Keys without a range, such as 'BEse' with its preset text, pass through untouched.
        if (!GetControlRange(it.key(), minimum, maximum)) {
            ++it;
            continue;
        }
        bool ok = false;
        // A text that is no number, such as "abc", gives 0 with ok false, so neither test below
        // touches it.
        const double value =
            it->typeId() == QMetaType::QString ? it->toString().toDouble(&ok) : it->toDouble(&ok);
        // An overflowing text ("1e400") parses as an infinity that is not ok, and a float
        // reader would still take it for one.
        if (!std::isfinite(value) && (ok || std::isinf(value))) {
            // The texts "nan" and "inf" parse with ok set and are removed here too. They have to
            // go before the comparison below, where a NaN would be neither under the minimum nor
            // over the maximum and so would stay.
            it = map.erase(it);
            continue;
        }
        // For 'BEbs' with its range 0 to 3, "3.5" is over the maximum, truncates to 3 and is
        // stored as "3", while "2.9" lies inside and stays as it is. SaturatedInt() comes before
        // the clamp because converting a double such as 1e12 directly to int is undefined in C++.
        // A value that is held becomes text even if it was a number before.
        if (ok && (value < minimum || value > maximum))
            *it = QString::number(std::clamp(SaturatedInt(value), minimum, maximum));
        ++it;
    }
}

const QList<MediumInfo>& Media() {
    // The third column is matched exactly, including case, by AdaptImportedSetting(), so its
    // spelling has to stay that of the previous filter names.
    static const QList<MediumInfo> media = {
        {kOilPaint, "Oil Paint", "Paint"},
        {kImpasto, "Impasto", "Impasto"},
        {kPastel, "Pastel", "Pastel"},
        {kPencilSketch, "Pencil Sketch", "PencilSketch"},
        {kInk, "Pen & Ink", "Ink"},
        {kColorPencil, "Color Pencil", "ColorPencil"},
        {kComics, "Comics", "Comics"},
        {kWatercolor, "Watercolor", "Watercolor"},
        {kPointillism, "Pointillism", "Pointillism"},
        {kStylize, "Stylize", "Stylize"},
    };
    return media;
}

bool IsMediumCode(int code) {
    const QList<MediumInfo>& media = Media();
    // Zero is refused outright because it stands for no medium elsewhere: toInt() returns it for a
    // value that is no number, and AdaptImportedSetting() starts from it before it looks up a
    // name.
    return code != 0 && std::any_of(media.cbegin(), media.cend(),
                                    [code](const MediumInfo& m) { return m.code == code; });
}

QString MediaCodesText() {
    QStringList codes;
    for (const MediumInfo& m : Media())
        codes << QStringLiteral("%1 %2").arg(KeyToText(m.code), QString::fromUtf8(m.displayName));
    return codes.join(", ");
}

QString MediumProblem(const ParameterMap& map) {
    const auto it = map.constFind("FiMO"_key);
    if (it == map.cend())
        return QString();
    bool number = false;
    // A value that is no number leaves code at 0, so the message then reports 0 and not the value
    // that was in the map.
    const int code = it->toInt(&number);
    if (number && IsMediumCode(code))
        return QString();
    return QStringLiteral("FiMO takes the code of a medium (%1), not '%2' (%3)")
        .arg(MediaCodesText(), PrintableKeyText(code))
        .arg(code);
}

QString DefaultLayerSetText() {
    ParameterMap layer;
    layer.insert("BEse"_key, QStringLiteral("error"));
    for (ParameterKey k :
         {"BEbs"_key, "BEsi"_key, "BEpr"_key, "BEbt"_key, "BEbl"_key, "BEcv"_key}) {
        // 'BEsi', 'BEpr', 'BEbt', 'BEbl' and 'BEcv' are relative to the background layer, so zero
        // means no shift from it. 'BEbs' is a choice from 0 to 3 and takes the lowest.
        layer.insert(k, 0);
    }
    LayerSet set;
    set.AddLayer(layer);
    return set.ToString();
}

void PigmoraFilterDescription::InitParameters() {
    constexpr int B = kParameterBool, I = kParameterInt, S = kParameterString;
    // The defaults of keys that have a range lie inside it: 'STcl' has 8 in 3 to 12, 'INcl' 65 in
    // 0 to 90. Keep that true when changing this table or ControlRanges(), because both are
    // registered below and nothing here compares them.
    const QList<Entry> table = {
        {"FiMO"_key, I, kOilPaint, "Filter Mode (artistic media)", {}},
        {"FOst"_key, I, 10, "Selection Strength", {}},
        {"PBco"_key, S, DefaultLayerSetText(), "Painting Control", {}},
        {"PBm1"_key, S, QStringLiteral("0"), "Mask for layer", {}},
        {"PBm2"_key, S, QStringLiteral("-1"), "Mask for layer", {}},
        {"PBm3"_key, S, QStringLiteral("-1"), "Mask for layer", {}},
        {"BEse"_key,
         S,
         FactoryReference("Paint-LayerEffect", "Detail Brush"),
         "Painting Control",
         {}},
        {"BEbs"_key, I, 0, "Brush Effect Brush Style", {kColorPencil, kPointillism, kStylize}},
        {"BEps"_key, I, 0, "Brush Effect Pen Style", AllBut({kStylize})},
        {"BEpr"_key, I, 30, "Brush Effect Photorealism", {kComics}},
        {"BEsi"_key, I, 30, "Brush Effect Size", {}},
        {"BEbt"_key, I, 10, "Brush Effect Brush Thickness", {kImpasto, kWatercolor, kInk}},
        {"BEbl"_key, I, 10, "Brush Effect Brush Length", {kColorPencil, kComics, kStylize}},
        {"BEsd"_key, I, 0, "Brush Effect Brush Direction",
         AllBut({kPencilSketch, kInk, kColorPencil})},
        {"BEcu"_key,
         I,
         50,
         "Brush Effect Brush Curvature",
         {kPastel, kOilPaint, kPointillism, kWatercolor, kInk, kComics}},
        {"BEco"_key, I, 90, "Brush Effect Brush Coverage", {kOilPaint, kPastel}},
        {"BEcv"_key, I, 10, "Brush Effect Variation", {kInk, kPencilSketch, kComics, kStylize}},
        {"BEla"_key, B, true, "", {kDoNotSaveCode}},
        {"PTbp"_key, I, 0, "Brush Style", {kColorPencil, kPointillism, kStylize}},
        {"PTbs"_key, I, 25, "Brush Size", {}},
        {"PTet"_key, I, 25, "Photorealism Amount", {kStylize}},
        {"PTth"_key, I, 50, "Paint Thickness", {kImpasto, kWatercolor, kInk, kStylize}},
        {"PTco"_key, I, 50, "Coverage", {kOilPaint, kPastel, kComics, kStylize}},
        {"PTma"_key, I, 50, "Paint Stroke Length", {kColorPencil, kComics, kStylize}},
        {"PIsd"_key, I, 45, "Stroke Direction", AllBut({kPencilSketch, kInk, kColorPencil})},
        {"PTsc"_key,
         I,
         25,
         "Stroke Curvature",
         {kPastel, kOilPaint, kPointillism, kWatercolor, kInk, kComics, kStylize}},
        {"COcv"_key, I, 25, "Random Color Variation", {kInk, kPencilSketch, kComics, kStylize}},
        {"RndS"_key, I, 1, "Random Seed", {}},
        {"COsm"_key, I, "COcm"_key, "Comics Mode", AllBut({kComics})},
        {"STtr"_key, I, 20, "Shading Amount", AllBut({kComics, kStylize})},
        {"COss"_key, I, 20, "Shading Scale", AllBut({kComics})},
        {"STcl"_key, I, 8, "Posterization", AllBut({kComics, kStylize})},
        {"BEpe"_key, S, FactoryReference("Pen-LayerEffect", "Default"), "Pen Preset",
         AllBut({kStylize})},
        {"STsm"_key, I, "STcm"_key, "Stylize Mode", AllBut({kStylize})},
        {"STnl"_key, I, 30, "Number of Lines", AllBut({kStylize})},
        {"STpw"_key, I, 50, "Pen Width", AllBut({kStylize})},
        {"STec"_key, S, ColorText(0, 0, 0), "Pen Color", AllBut({kStylize})},
        {"STss"_key, I, 50, "Pen Style Effect", AllBut({kStylize})},
        {"STpa"_key, I, 50, "Line Flexibility", AllBut({kStylize})},
        {"PTst"_key, I, 0, "Brush Style", AllBut({kStylize})},
        {"PRco"_key,
         S,
         FactoryReference("Colors", "Default"),
         "Color Preset",
         {kInk, kPencilSketch}},
        {"COsb"_key, I, 10, "Saturation", {kInk, kPencilSketch}},
        {"COcb"_key, I, 10, "Contrast", {}},
        {"CObb"_key, I, 0, "Brightness", {}},
        {"COwa"_key, I, 0, "Color Temperature (cool/warm)", {kInk, kPencilSketch}},
        {"PRto"_key, S, FactoryReference("Tone", "Default"), "Tone Preset",
         AllBut({kPencilSketch, kInk})},
        {"PSau"_key, B, true, "Automatic Color Conversion", AllBut({kPencilSketch, kInk})},
        {"PSrc"_key, I, 100, "Red Channel Strength (%)", AllBut({kPencilSketch, kInk})},
        {"PSgc"_key, I, 20, "Green Channel Strength (%)", AllBut({kPencilSketch, kInk})},
        {"PSbc"_key, I, 20, "Blue Channel Strength (%)", AllBut({kPencilSketch, kInk})},
        {"PRca"_key, S, FactoryReference("Canvas", "Default"), "Canvas Preset", {}},
        {"CVpt"_key, I, "CVp1"_key, "Canvas Texture", {}},
        {"CVpa"_key, I, 50, "Canvas Thickness", {}},
        {"CVcs"_key, I, 0, "Canvas Zoom", {}},
        {"CVct"_key, S, ColorText(255, 255, 255), "Canvas Color", {}},
        {"CVpr"_key, B, false, "Preserve Transparency", {}},
        {"PRvi"_key, S, FactoryReference("Vignette", "Default"), "Vignette Preset", {}},
        {"BKva"_key, I, 0, "Vignette Opacity", {}},
        {"BKvs"_key, I, 50, "Vignette Size", {}},
        {"BKvf"_key, I, 50, "Vignette Feather", {}},
        {"BKda"_key, I, 10, "Vignette Distortion Amount", {}},
        {"PRli"_key, S, FactoryReference("Lighting", "Default"), "Lighting Preset", {}},
        {"Brgh"_key, I, 60, "Highlight Brightness", {}},
        {"Shrp"_key, I, 40, "Highlight Size", {}},
        {"Drct"_key, I, 120, "Direction", {}},
        {"INcl"_key, I, 65, "Inclination", {}},
        {"Clr "_key, S, ColorText(255, 255, 255), "Highlight Color", {}},
    };
    ParameterRegistry& registry = ParameterRegistry::Instance();
    for (const Entry& e : table) {
        registry.Add(e.key, e.type, e.value, QString::fromUtf8(e.name));
        if (!e.notFor.isEmpty())
            registry.SetStyleList(e.key, e.notFor);
    }
    const ParameterKey debugKeys[] = {"DEc1"_key, "DEc2"_key, "DEc3"_key, "DEc4"_key,
                                      "DEs1"_key, "DEs2"_key, "DEs3"_key};
    for (int i = 0; i < 7; ++i) {
        // The order of debugKeys matters: the four 'DEc' keys must come first to be registered as
        // checkboxes, and the three 'DEs' keys after them become sliders.
        if (i < 4) {
            registry.Add(debugKeys[i], B, true, "Debug Checkbox");
        } else {
            registry.Add(debugKeys[i], I, 0, "Debug Slider");
        }
    }
    for (ParameterKey k : debugKeys)
        registry.AddStyle(k, kDoNotSaveCode);
    // By now each key named in ControlRanges() has been added, 'DEs1' to 'DEs3' by the debug loop
    // and the others from the table. Taking the ranges from the same source as HoldLayerValues()
    // keeps the registry and the layer values in agreement.
    for (const ControlRange& range : ControlRanges()) {
        for (ParameterKey k : range.keys)
            registry.SetRange(k, range.minimum, range.maximum);
    }
    RegisterCommonParameters();
}

void PigmoraFilterDescription::ResetParameters(ParameterMap& map) const {
    map.clear();
    Filter::ResetParameters(map);
}

void PigmoraFilterDescription::GetRequiredInputRect(const Rect& output, const ParameterMap&,
                                                    Rect& result) const {
    // The image's size is not known here, so the whole image is requested by growing the output
    // rectangle by a fixed margin. The parameters play no part in it.
    result = output.Inflated(1000000);
}

QString PigmoraFilterDescription::GetSettingTitle() const {
    QString title;
    const GeneralFilter* general = GeneralFilter::Instance();
    // Without a GeneralFilter or a host adapter there is no current image to ask, and the title
    // falls back to the filter's own name.
    if (general && general->hostAdapter) {
        IHostAdapter* host = general->hostAdapter;
        const ParameterMap map = host->GetImageParameters(host->GetCurrentImage());
        const QString category = map.value("SEca"_key).toString();
        const QString name = map.value("SEna"_key).toString();
        if (map.contains("SEca"_key) && !category.isEmpty())
            title = category + " - ";
        if (map.contains("SEna"_key) && !name.isEmpty())
            title += name;
    }
    // With category "Portrait" and name "Soft" the title is "Portrait - Soft"; with the name alone
    // it is "Soft". The fallback applies when both are absent or empty.
    return title.isEmpty() ? QStringLiteral("Pigmora") : title;
}

int PigmoraFilterDescription::UpgradeOldSetting(const QString& text, ParameterMap& map,
                                                QString& log) const {
    // Goes in before the base upgrade so that the 50 cannot overwrite a 'StrL' which that call
    // brings in. AdaptImportedSetting() later copies the value to 'PTma' for Watercolor.
    map.insert("StrL"_key, 50);
    const int result = Filter::UpgradeOldSetting(text, map, log);
    if (map.contains("CVpt"_key)) {
        // The position in this list is the old texture index, and it does not follow the digit in
        // the code: index 2 becomes 'CVp7' and index 6 becomes 'CVp8'. Reordering the list would
        // give imported settings other textures.
        static const ParameterKey kCodes[] = {
            "CVp0"_key, "CVp1"_key, "CVp7"_key, "CVp3"_key, "CVp4"_key,
            "CVp5"_key, "CVp8"_key, "CVp9"_key, "CVpA"_key, "CVpB"_key,
            "CVpC"_key, "CVpD"_key, "CVpE"_key, "CVpF"_key, "CVpG"_key,
        };
        const int index = map.value("CVpt"_key).toInt();
        // An index below 0 or above 14 falls back to 'CVp1', the registered default. A value that
        // is no number reads as 0 and so becomes 'CVp0'.
        map.insert("CVpt"_key, index >= 0 && index < 15 ? kCodes[index] : "CVp1"_key);
    }
    return result;
}

void PigmoraFilterDescription::AdaptImportedSetting(ParameterMap& map,
                                                    const QString& previousName) const {
    const QString locale = QLocale().name();
    QVariantMap categories = map.value("SElc"_key).toMap();
    QVariantMap names = map.value("SEls"_key).toMap();
    // The old category and name have to be read before the new category is inserted under the same
    // locale below. Only the entry of the current locale is adapted; those of other locales stay
    // as they were.
    const QString oldCategory = categories.value(locale).toString();
    const QString oldName = names.value(locale).toString();
    // A previous name that Media() does not know stays as the category, and code stays 0, so
    // 'FiMO' is left alone further down.
    QString medium = previousName;
    ParameterKey code = 0;
    for (const MediumInfo& m : Media()) {
        if (previousName == QLatin1String(m.previousFilterName)) {
            medium = QString::fromUtf8(m.displayName);
            code = m.code;
        }
    }
    categories.insert(locale, medium);
    map.insert("SElc"_key, categories);
    // The old category moves into the name, as the medium has taken its place. A setting "Soft" in
    // category "Portrait" from "Paint" ends up in category "Oil Paint" as "Portrait: Soft".
    // Without an old category the name is not touched.
    if (!oldCategory.isEmpty()) {
        names.insert(locale, QStringLiteral("%1: %2").arg(oldCategory, oldName));
        map.insert("SEls"_key, names);
    }
    // The code replaces an existing 'FiMO' only; a map without one does not gain it here.
    if (map.contains("FiMO"_key) && code != 0)
        map.insert("FiMO"_key, code);
    // This needs the 'StrL' that UpgradeOldSetting() planted; without it 'PTma' would receive an
    // invalid value.
    if (previousName == QLatin1String("Watercolor"))
        map.insert("PTma"_key, map.value("StrL"_key));
    // 'StrL' only carries a value between the two import steps, so it goes for every medium, and
    // only after Watercolor has copied it.
    map.remove("StrL"_key);
    if (previousName == QLatin1String("Comics") && map.contains("STsm"_key) &&
        map.contains("COsm"_key)) {
        // The mode has to be copied to 'COsm' before 'STsm' is set back to its registered default,
        // or the imported choice would be lost. If either key is absent, both stay unchanged.
        map.insert("COsm"_key, map.value("STsm"_key));
        map.insert("STsm"_key, "STcm"_key);
    }
    if (previousName == QLatin1String("Ink") && map.contains("PTbp"_key)) {
        // The two old codes become list positions: 'INb2' turns into 1 and 'INb1' into 0. After
        // the first replacement the value is 1, which the second test does not match, and other
        // values stay as they are.
        if (map.value("PTbp"_key).toInt() == "INb2"_key)
            map.insert("PTbp"_key, 1);
        if (map.value("PTbp"_key).toInt() == "INb1"_key)
            map.insert("PTbp"_key, 0);
    }
}

QString PigmoraFilterDescription::GetPreviousVersionSettingsFolder(
    const QString& previousName) const {
    // The replacement runs over the finished path, so backslashes from the application data folder
    // are turned into forward slashes as well. The result ends in a slash.
    QString folder = UserAppDataFolder() + "\\Corvane\\Pigmora 2\\" + previousName + "\\";
    return folder.replace('\\', '/');
}

QStringList PigmoraFilterDescription::GetFilterNames() const {
    // The same ten strings as previousFilterName in Media(), here in alphabetical order. A medium
    // added there with a previous filter needs its name here too.
    return {"ColorPencil", "Comics",       "Impasto",     "Ink",     "Paint",
            "Pastel",      "PencilSketch", "Pointillism", "Stylize", "Watercolor"};
}

}  // namespace pigmora
