/*
 * Registers the filter's parameters with their types, defaults, labels and the media they do not
 * apply to, and supplies the ten media's codes and names. InitParameters() builds a local table
 * and feeds it row by row to the shared ParameterRegistry; the exclusion lists in that table come
 * from Media() by way of AllBut(). Colors, presets and the layer set are registered as text, which
 * the small helpers produce while the table is being built. ResetParameters() relies on the
 * registered defaults, so InitParameters() has to run before it.
 */
#include "filter/Pigmora.h"

#include "filter/LayerSet.h"
#include "filter/ParameterRegistry.h"
#include "filter/PresetReference.h"
#include "image/KVColor.h"

namespace pigmora {

namespace {

// Each code serves both as a value of 'FiMO' and as an entry in the lists of media that a
// parameter is not for, so a changed code changes both uses together.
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
    // The result keeps the order of Media(): AllBut({kStylize}) gives the nine other codes. A code
    // that Media() does not list has no effect, and keeping all ten gives an empty list, which
    // InitParameters() takes as no restriction.
    QList<int> codes;
    for (const MediumInfo& m : Media()) {
        if (std::find(keep.begin(), keep.end(), m.code) == keep.end())
            codes.append(m.code);
    }
    return codes;
}

QString ColorText(unsigned char r, unsigned char g, unsigned char b) {
    // Color parameters are registered as strings, so 'STec', 'CVct' and 'Clr ' get KVColor's text
    // form as their default.
    return KVColor(r, g, b).ToString();
}

QString FactoryReference(const char* group, const char* name) {
    // ToString() writes the kind and the name but leaves the group out, so code that reads the
    // text back must know the group and pass it to PresetReference separately.
    return PresetReference(FactoryPreset, group, name).ToString();
}

struct Entry {
    ParameterKey key;
    int type;
    QVariant value;
    const char* name;
    // An exclusion list: the media this parameter does not apply to. Empty means no medium is
    // excluded. It can also hold kDoNotSaveCode, which is a mark and not a medium.
    QList<int> notFor;
};

}  // namespace

const QList<MediumInfo>& Media() {
    // Built on the first call and then shared by reference; InitParameters() reaches it through
    // AllBut() while it fills its table.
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

QString DefaultLayerSetText() {
    ParameterMap layer;
    // "error" is none of the kind words that PresetReference parses, so that parser would take
    // this text for a custom preset, not a factory one.
    layer.insert("BEse"_key, QStringLiteral("error"));
    for (ParameterKey k :
         {"BEbs"_key, "BEsi"_key, "BEpr"_key, "BEbt"_key, "BEbl"_key, "BEcv"_key}) {
        // These zeros differ from the registered defaults: 'BEsi' and 'BEpr' are registered with
        // 30 and 'BEbt' with 10, so a layer filled from the registry would give another text.
        layer.insert(k, 0);
    }
    LayerSet set;
    set.AddLayer(layer);
    return set.ToString();
}

void Pigmora::InitParameters() {
    constexpr int B = kParameterBool, I = kParameterInt, S = kParameterString;
    // Read the last column as an exclusion. {kComics} on 'BEpr' leaves the nine other media, while
    // AllBut({kComics}) on 'COsm' excludes those nine and leaves Comics alone. 'FiMO', 'COsm',
    // 'STsm' and 'CVpt' are integers whose default is itself a four-character code, so they must
    // not be handled as amounts.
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
        // Rows that end in {} get no style list at all, which is how a parameter such as 'PTbs'
        // stays open to every medium.
        if (!e.notFor.isEmpty())
            registry.SetStyleList(e.key, e.notFor);
    }
    const ParameterKey debugKeys[] = {"DEc1"_key, "DEc2"_key, "DEc3"_key, "DEc4"_key,
                                      "DEs1"_key, "DEs2"_key, "DEs3"_key};
    // The index decides the type: 0 to 3 become checkboxes, 4 to 6 sliders. A new debug key needs
    // the right place in the array, and the bound 7 and the split at 4 have to be kept in step
    // with it.
    for (int i = 0; i < 7; ++i) {
        if (i < 4) {
            registry.Add(debugKeys[i], B, true, "Debug Checkbox");
        } else {
            registry.Add(debugKeys[i], I, 0, "Debug Slider");
        }
    }
    // Gives the debug keys the same mark that 'BEla' gets from its table row, once all seven have
    // been added.
    for (ParameterKey k : debugKeys)
        registry.AddStyle(k, kDoNotSaveCode);
    RegisterCommonParameters();
}

void Pigmora::ResetParameters(ParameterMap& map) const {
    map.clear();
    Filter::ResetParameters(map);
}

}  // namespace pigmora
