/*
 * Holds tables of built-in presets and looks, and expands them into maps of parameter values. A
 * preset fills the keys of one group; a look picks a medium, names presets as "group/name" text
 * and adds values of its own. BuildLookParameters starts from the defaults, lays the presets over
 * them, then the look's values, and ends with the layer set. The tables are tied together by plain
 * strings and four-character keys, so a name changed in one of them has to change in the others
 * too. The lists are built on first use and then only read, which lets the find functions hand out
 * pointers into them.
 */
#include "tools/factory_settings/FactoryLibrary.h"

#include <QHash>

#include "filter/LayerSet.h"
#include "filter/PresetReference.h"
#include "image/KVColor.h"

namespace pigmora {

namespace {

// The codes of the media. A look's code is stored under "FiMO", and the same codes decide which
// preset groups the medium shows and which row of kMediumNames applies to it.
constexpr ParameterKey kOilPaint = "FiOP"_key;
constexpr ParameterKey kImpasto = "FiIM"_key;
constexpr ParameterKey kWatercolor = "FiWA"_key;
constexpr ParameterKey kPastel = "FiPA"_key;
constexpr ParameterKey kColorPencil = "FiCP"_key;
constexpr ParameterKey kPencilSketch = "FiPS"_key;
constexpr ParameterKey kInk = "FiIN"_key;
constexpr ParameterKey kPointillism = "FiPO"_key;
constexpr ParameterKey kComics = "FiCO"_key;
constexpr ParameterKey kStylize = "FiST"_key;

// The layer effect groups of all media store their reference under this one key. They don't
// collide, because each of those groups lists a single medium and a look has only one.
constexpr ParameterKey kLayerEffectKey = "BEse"_key;

// The table spells keys and codes as the four characters they are made of.
ParameterKey KeyOf(const char* text) {
    // Reads exactly four characters, so a shorter name has to be padded: "Clr " carries a trailing
    // space for that reason. The fifth element ends the text. The result must equal what the _key
    // literal gives for the same characters, since keys made here are compared with such literals,
    // for instance with "FiMO" in BuildLookParameters.
    char k[5] = {text[0], text[1], text[2], text[3], 0};
    return MakeKey(k);
}

// Colors travel through the tables as text in the format KVColor writes, not as a color object.
QString Rgb(int r, int g, int b) {
    return KVColor(r, g, b).ToString();
}

// The four helpers below differ in the type they store for the value, so pick the one that fits
// the parameter: a number here, a key code, a bool or a color text in the others.
FactoryValue V(const char* key, int value) {
    return {KeyOf(key), value};
}
// The value is itself a four-character code and is stored as a ParameterKey. Code("CVpt", "CVp3")
// sets the key CVpt to the code CVp3, not to the text "CVp3".
FactoryValue Code(const char* key, const char* code) {
    return {KeyOf(key), KeyOf(code)};
}
// Passing a bool to V would turn it into an int; this helper keeps it a bool.
FactoryValue Flag(const char* key, bool value) {
    return {KeyOf(key), value};
}
// Takes red, green and blue in that order and stores the text that Rgb makes of them.
FactoryValue Colour(const char* key, int r, int g, int b) {
    return {KeyOf(key), Rgb(r, g, b)};
}

// Ties a medium's code to the two names under which the other tables know it. LayerEffect,
// LayerEffectGroupOf and MediumCategory all search these rows, so a new medium needs a row here
// before it can have a layer effect group or a look.
struct MediumName {
    ParameterKey code;
    // The looks below spell their category in the same way, for instance "Pen & Ink" with the
    // ampersand.
    const char* category;
    // Must match the first field of the medium's rows in FactoryPresets and the part before the
    // slash in a look's preset text. LayerEffect also names the group from it, so those two can't
    // drift apart.
    const char* layerEffectGroup;
};
// The categories spell the media as the window's medium list does.
constexpr MediumName kMediumNames[] = {
    {kOilPaint, "Oil Paint", "Paint-LayerEffect"},
    {kImpasto, "Impasto", "Impasto-LayerEffect"},
    {kWatercolor, "Watercolor", "Watercolor-LayerEffect"},
    {kPastel, "Pastel", "Pastel-LayerEffect"},
    {kColorPencil, "Color Pencil", "ColorPencil-LayerEffect"},
    {kPencilSketch, "Pencil Sketch", "PencilSketch-LayerEffect"},
    {kInk, "Pen & Ink", "Ink-LayerEffect"},
    {kPointillism, "Pointillism", "Pointillism-LayerEffect"},
    {kComics, "Comics", "Comics-LayerEffect"},
    {kStylize, "Stylize", "Stylize-LayerEffect"},
};

// Keeps the order in which the names are written and does not remove duplicates.
QList<ParameterKey> Keys(std::initializer_list<const char*> names) {
    QList<ParameterKey> keys;
    for (const char* name : names)
        keys.append(KeyOf(name));
    return keys;
}

// Builds the group of one medium's layer effects: name from kMediumNames, the shared reference
// key, the medium as the only one that shows it, and the relative flag set. That flag makes
// PresetParameterValues start from 0 instead of from the defaults.
FactoryPresetGroup LayerEffect(ParameterKey medium, std::initializer_list<const char*> keys) {
    for (const MediumName& m : kMediumNames) {
        if (m.code == medium)
            return {QString::fromLatin1(m.layerEffectGroup),
                    kLayerEffectKey,
                    Keys(keys),
                    {medium},
                    true,
                    {}};
    }
    // A medium without a row in kMediumNames gives a group with no name and no keys, which a
    // search by name for its layer effects would not find.
    return {};
}

}  // namespace

// Each row gives the group's name, the key its preset reference is stored under, its member keys,
// the media that show it and whether its values are relative. An empty media list means that every
// medium shows the group, as with Canvas, Lighting and Vignette. The member keys decide what a
// preset may set and what a look may not set by itself. The list lives until the program ends, so
// pointers into it stay good.
const QList<FactoryPresetGroup>& FactoryPresetGroups() {
    // The member keys of each box, as the window builds it.
    static const QList<FactoryPresetGroup> groups = {
        {"Colors",
         "PRco"_key,
         Keys({"CObb", "COcb", "COsb", "COwa"}),
         {kOilPaint, kImpasto, kWatercolor, kPastel, kColorPencil, kPointillism, kComics, kStylize},
         false,
         {}},
        {"Tone",
         "PRto"_key,
         Keys({"CObb", "COcb", "PSau", "PSrc", "PSgc", "PSbc"}),
         {kPencilSketch, kInk},
         false,
         {}},
        {"Canvas", "PRca"_key, Keys({"CVpa", "CVcs", "CVpt", "CVct", "CVpr"}), {}, false, {}},
        {"Lighting", "PRli"_key, Keys({"Brgh", "Shrp", "Drct", "INcl", "Clr "}), {}, false, {}},
        {"Vignette", "PRvi"_key, Keys({"BKva", "BKvs", "BKvf", "BKda"}), {}, false, {}},
        {"Stylize-Pen",
         "BEpe"_key,
         Keys({"STnl", "STpw", "STec", "PTst", "STss", "STpa"}),
         {kStylize},
         false,
         {"Pen-LayerEffect"}},
        LayerEffect(kOilPaint, {"BEsi", "BEpr", "BEbt", "BEbl", "BEcv", "BEbs"}),
        LayerEffect(kImpasto, {"BEsi", "BEpr", "BEcu", "BEbl", "BEco", "BEcv", "BEbs"}),
        LayerEffect(kWatercolor, {"BEsi", "BEpr", "BEco", "BEbl", "BEcv", "BEbs"}),
        LayerEffect(kPastel, {"BEsi", "BEpr", "BEbt", "BEbl", "BEcv", "BEbs"}),
        LayerEffect(kColorPencil, {"BEsi", "BEpr", "BEcu", "BEco", "BEbt", "BEcv", "BEsd"}),
        LayerEffect(kPencilSketch,
                    {"BEsi", "BEpr", "BEcu", "BEco", "BEbt", "BEbl", "BEbs", "BEsd"}),
        LayerEffect(kInk, {"BEsi", "BEco", "BEpr", "BEbl", "BEbs", "BEsd"}),
        LayerEffect(kPointillism, {"BEsi", "BEpr", "BEco", "BEbt", "BEbl", "BEcv"}),
        LayerEffect(kComics, {"BEsi", "BEpr", "BEco", "BEbt", "BEbs"}),
        LayerEffect(kStylize, {"BEco", "BEsi", "BEps", "BEbt", "BEcu"}),
    };
    return groups;
}

// Compares the whole name, including case, and returns a pointer into the static list, which the
// caller must not delete. Null means that there is no such group.
const FactoryPresetGroup* FindFactoryPresetGroup(const QString& name) {
    for (const FactoryPresetGroup& group : FactoryPresetGroups()) {
        if (group.name == name)
            return &group;
    }
    return nullptr;
}

// Goes from the code to the group name and from there to the group. Stylize also shows
// "Stylize-Pen", but the result for it is "Stylize-LayerEffect", the one named in its row.
const FactoryPresetGroup* LayerEffectGroupOf(ParameterKey medium) {
    for (const MediumName& m : kMediumNames) {
        if (m.code == medium)
            return FindFactoryPresetGroup(QString::fromLatin1(m.layerEffectGroup));
    }
    // BuildLookParameters relies on this null to turn down a look whose medium code is unknown.
    return nullptr;
}

// Gives the display spelling of a medium, for example "Oil Paint" for kOilPaint.
QString MediumCategory(ParameterKey medium) {
    for (const MediumName& m : kMediumNames) {
        if (m.code == medium)
            return QString::fromLatin1(m.category);
    }
    // An unknown code gives a null string rather than an error, so a caller that cares has to test
    // for it.
    return QString();
}

// The rows hold only what differs from the group's starting values; PresetParameterValues fills in
// the rest. A row takes effect through its group's key list, so a value whose key is not in that
// list is dropped.
const QList<FactoryPresetFile>& FactoryPresets() {
    // Each row is group, name, description and values. Leaving a key out is not the same as
    // writing 0 in the groups that aren't relative: "Cool Morning" sets COsb to 0, while "Light"
    // leaves COsb out and so gets its default. In a layer effect group both come to 0. The pair of
    // group and name should stay unique, since FindFactoryPreset stops at the first match.
    static const QList<FactoryPresetFile> presets = {
        // Colour adjustments of the colour media.
        {"Colors", "Default", "The photo's own colors, a little livelier", {}},
        {"Colors",
         "Vivid",
         "Saturated colors and a firmer contrast",
         {V("COcb", 25), V("COsb", 40)}},
        {"Colors", "Light", "A little lighter, for airy washes and drawings", {V("CObb", 10)}},
        {"Colors", "Bright", "Lighter still, so the paper glows through", {V("CObb", 15)}},
        {"Colors",
         "Warm Light",
         "Late afternoon warmth",
         {V("CObb", 5), V("COsb", 15), V("COwa", 30)}},
        {"Colors",
         "Cool Morning",
         "Blue, quiet light",
         {V("COcb", 5), V("COsb", 0), V("COwa", -30)}},
        {"Colors",
         "Muted",
         "Soft, grayed colors, as of an old print",
         {V("CObb", 5), V("COcb", -10), V("COsb", -40), V("COwa", 5)}},
        {"Colors",
         "Dramatic",
         "Dark, deep colors with strong contrast",
         {V("CObb", -10), V("COcb", 40), V("COsb", 20)}},
        // Grey conversion and tone of pencil sketch and pen and ink.
        {"Tone", "Default", "The photo's own tones", {}},
        {"Tone", "Bright", "Lighter tones for an airy drawing", {V("CObb", 20), V("COcb", 0)}},
        {"Tone",
         "Darker Mid-tones",
         "Pulls the mid-tones down so that the drawing shades more of the picture",
         {V("CObb", -15), V("COcb", 0)}},
        {"Tone", "Firm Contrast", "Deeper darks and cleaner lights", {V("COcb", 20)}},
        {"Tone",
         "Dark and Dramatic",
         "Dark tones and strong contrast",
         {V("CObb", -25), V("COcb", 15)}},
        {"Tone",
         "Soft Contrast",
         "Lower contrast and a little lighter, to keep detail in deep shadows and bright "
         "highlights",
         {V("CObb", 10), V("COcb", -30)}},
        {"Tone",
         "Red Filter",
         "Blues dark and reds light, like a red filter on black-and-white film: skies and water "
         "fill with tone",
         {Flag("PSau", false), V("PSrc", 100), V("PSgc", 30), V("PSbc", 0)}},
        {"Tone",
         "Green Filter",
         "Lightens foliage and darkens reds and skin a little, for landscapes and gardens",
         {Flag("PSau", false), V("PSrc", 20), V("PSgc", 100), V("PSbc", 20)}},
        // Surfaces: canvases, papers and the other grounds.
        {"Canvas", "Default", "The default canvas", {}},
        {"Canvas",
         "No Texture",
         "A smooth ground without texture",
         {V("CVpa", 0), Code("CVpt", "CVp0")}},
        {"Canvas",
         "Fine Linen",
         "Close-woven linen, lightly primed",
         {V("CVpa", 40), Code("CVpt", "CVp3"), Colour("CVct", 250, 247, 240)}},
        {"Canvas",
         "Rough Canvas",
         "Coarse canvas whose weave shows through the paint",
         {V("CVpa", 65), V("CVcs", 20), Code("CVpt", "CVp9"), Colour("CVct", 245, 240, 228)}},
        {"Canvas",
         "Cold Press Paper",
         "Watercolor paper with a medium tooth",
         {V("CVpa", 70), Code("CVpt", "CVpG")}},
        {"Canvas",
         "Pale Cold Press",
         "An off-white paper with a strong tooth",
         {V("CVpa", 100), Code("CVpt", "CVpG"), Colour("CVct", 245, 242, 235)}},
        {"Canvas",
         "Cream Paper",
         "Cream cold press paper",
         {V("CVpa", 60), Code("CVpt", "CVpG"), Colour("CVct", 235, 225, 205)}},
        {"Canvas",
         "Rough Paper",
         "Heavy rough watercolor paper",
         {V("CVpa", 90), Code("CVpt", "CVp5")}},
        {"Canvas",
         "Hot Press Paper",
         "Smooth pressed paper for fine work",
         {V("CVpa", 40), Code("CVpt", "CVpC")}},
        {"Canvas",
         "Drawing Paper",
         "White drawing paper with a fine grain",
         {V("CVpa", 45), Code("CVpt", "CVp7"), Colour("CVct", 252, 251, 247)}},
        {"Canvas",
         "Toned Paper",
         "Warm gray rough paper, for chalk and pastel",
         {V("CVpa", 90), Code("CVpt", "CVp5"), Colour("CVct", 200, 190, 170)}},
        {"Canvas",
         "Dark Slate Paper",
         "Dark slate-gray rough paper whose tooth shows through light chalk",
         {V("CVpa", 100), Code("CVpt", "CVp5"), Colour("CVct", 70, 70, 80)}},
        {"Canvas",
         "Natural Fibre",
         "Warm gray natural-fiber paper",
         {V("CVpa", 55), Code("CVpt", "CVpF"), Colour("CVct", 222, 214, 198)}},
        {"Canvas",
         "Parchment",
         "Old, yellowed parchment",
         {V("CVpa", 60), Code("CVpt", "CVp4"), Colour("CVct", 236, 222, 190)}},
        {"Canvas",
         "Wood Panel",
         "A wooden panel whose grain shows",
         {V("CVpa", 45), Code("CVpt", "CVpE"), Colour("CVct", 236, 222, 196)}},
        {"Canvas",
         "Cardboard",
         "Brown cardboard",
         {V("CVpa", 55), Code("CVpt", "CVp8"), Colour("CVct", 205, 180, 140)}},
        // Relief light over the strokes and the ground.
        {"Lighting", "Default", "Gallery light from the upper left", {}},
        {"Lighting",
         "Soft Light",
         "Diffuse light with gentle highlights",
         {V("Brgh", 30), V("Shrp", 60), V("INcl", 70)}},
        {"Lighting",
         "Raking Light",
         "Low, grazing light that shows every ridge of paint",
         {V("Brgh", 80), V("Shrp", 30), V("Drct", 135), V("INcl", 30)}},
        {"Lighting", "Matte", "Hardly any shine", {V("Brgh", 10), V("Shrp", 50)}},
        {"Lighting", "No Shine", "The paper's relief alone, without highlights", {V("Brgh", 0)}},
        {"Lighting",
         "Strong Relief",
         "Bright highlights on every ridge",
         {V("Brgh", 80), V("Shrp", 35), V("INcl", 55)}},
        {"Lighting",
         "Warm Lamp",
         "A warm lamp from the upper right",
         {V("Drct", 60), V("INcl", 55), Colour("Clr ", 255, 236, 200)}},
        // Vignettes.
        {"Vignette", "Default", "No vignette", {}},
        {"Vignette",
         "Soft Edge",
         "The picture fades gently into the ground",
         {V("BKva", 40), V("BKvs", 0), V("BKvf", 70)}},
        {"Vignette", "Light Fade", "A faint fade towards the corners", {V("BKva", 25)}},
        {"Vignette", "Faded Print", "The edges fade out like an old print", {V("BKva", 40)}},
        {"Vignette",
         "Strong Frame",
         "A dark, firm frame around the picture",
         {V("BKva", 80), V("BKvs", -20), V("BKvf", 40), V("BKda", 20)}},
        {"Vignette",
         "Sketchbook Edge",
         "A ragged, hand-made edge",
         {V("BKva", 70), V("BKvs", 10), V("BKvf", 30), V("BKda", 60)}},
        // The stylize pen.
        {"Stylize-Pen", "Default", "A black pen of medium width", {}},
        {"Stylize-Pen",
         "Fine Liner",
         "Many thin, precise lines",
         {V("STnl", 45), V("STpw", 25), V("STss", 30), V("STpa", 60)}},
        {"Stylize-Pen",
         "Bold Marker",
         "Few fat lines, as of a marker",
         {V("STnl", 20), V("STpw", 70), V("PTst", 1), V("STss", 60), V("STpa", 40)}},
        {"Stylize-Pen",
         "Sepia Wave",
         "Wavy lines in sepia ink",
         {V("STnl", 35), V("STpw", 45), Colour("STec", 90, 60, 35), V("PTst", 2), V("STss", 70)}},
        // Layer effects, relative to the background. "Detail Brush" is what the registry's
        // default names, in every medium.
        {"Paint-LayerEffect",
         "Detail Brush",
         "Larger, more faithful strokes",
         {V("BEsi", 30), V("BEpr", 30), V("BEbt", 10), V("BEbl", 10), V("BEcv", 10)}},
        {"Paint-LayerEffect",
         "Fine Detail",
         "Small strokes that keep faces and textures",
         {V("BEsi", -60), V("BEpr", 40), V("BEbl", -30), V("BEcv", -10)}},
        {"Paint-LayerEffect",
         "Soft Blend",
         "Thin paint and soft strokes",
         {V("BEsi", 20), V("BEpr", -20), V("BEbt", -60), V("BEbs", 1)}},
        {"Paint-LayerEffect",
         "Bold Impression",
         "Big, loose strokes with more color play",
         {V("BEsi", 70), V("BEpr", -40), V("BEbt", 30), V("BEbl", 40), V("BEcv", 40),
          V("BEbs", 3)}},
        {"Impasto-LayerEffect",
         "Detail Brush",
         "Larger, more faithful strokes",
         {V("BEsi", 30), V("BEpr", 30), V("BEbl", 10), V("BEcv", 10)}},
        {"Impasto-LayerEffect",
         "Fine Detail",
         "Small strokes of thinner paint",
         {V("BEsi", -60), V("BEpr", 40), V("BEbl", -30), V("BEco", -30)}},
        {"Impasto-LayerEffect",
         "Heavy Paint",
         "Thick, curving ridges of paint",
         {V("BEsi", 40), V("BEpr", -30), V("BEcu", 40), V("BEco", 50), V("BEbs", 1)}},
        {"Watercolor-LayerEffect",
         "Detail Brush",
         "Larger, more faithful washes",
         {V("BEsi", 30), V("BEpr", 30), V("BEbl", 10), V("BEcv", 10)}},
        {"Watercolor-LayerEffect",
         "Fine Detail",
         "Small, precise washes that keep the detail",
         {V("BEsi", -60), V("BEpr", 40), V("BEco", 30), V("BEbl", -30), V("BEcv", -20)}},
        {"Watercolor-LayerEffect",
         "Soft Wash",
         "Broad, soft washes of the wash brush",
         {V("BEsi", 50), V("BEpr", -50), V("BEco", -30), V("BEbl", 30), V("BEbs", 3)}},
        {"Watercolor-LayerEffect",
         "Wet Bloom",
         "Wet washes that bloom into each other, with livelier color",
         {V("BEsi", 20), V("BEpr", -20), V("BEbl", 20), V("BEcv", 40), V("BEbs", 2)}},
        {"Pastel-LayerEffect",
         "Detail Brush",
         "Larger, more faithful strokes",
         {V("BEsi", 30), V("BEpr", 30), V("BEbt", 10), V("BEbl", 10), V("BEcv", 10)}},
        {"Pastel-LayerEffect",
         "Fine Detail",
         "A sharp hard pastel for details",
         {V("BEsi", -60), V("BEpr", 40), V("BEbt", 40), V("BEbl", -30), V("BEcv", -20),
          V("BEbs", 1)}},
        {"Pastel-LayerEffect",
         "Soft Smudge",
         "Broad, soft chalk that leaves more paper",
         {V("BEsi", 50), V("BEpr", -30), V("BEbt", -30), V("BEbl", 30)}},
        {"Pastel-LayerEffect",
         "Bold Oil Pastel",
         "Long, dense strokes of waxy oil pastel",
         {V("BEsi", 30), V("BEpr", -20), V("BEbt", 50), V("BEbl", 50), V("BEcv", 40),
          V("BEbs", 2)}},
        {"ColorPencil-LayerEffect",
         "Detail Brush",
         "Wider, more faithful strokes",
         {V("BEsi", 30), V("BEpr", 30), V("BEbt", 10), V("BEcv", 10)}},
        {"ColorPencil-LayerEffect",
         "Fine Detail",
         "A sharp pencil pressed harder in denser strokes",
         {V("BEsi", -50), V("BEpr", 40), V("BEco", 40), V("BEbt", 30)}},
        {"ColorPencil-LayerEffect",
         "Light Touch",
         "Lighter pressure, more paper showing",
         {V("BEsi", 20), V("BEpr", -30), V("BEco", -50), V("BEbt", -50)}},
        {"ColorPencil-LayerEffect",
         "Cross Hatch",
         "Denser strokes across the background's",
         {V("BEco", 30), V("BEbt", 30), V("BEsd", 90)}},
        {"PencilSketch-LayerEffect",
         "Detail Brush",
         "Wider, more faithful strokes",
         {V("BEsi", 30), V("BEpr", 30), V("BEbt", 10), V("BEbl", 10)}},
        {"PencilSketch-LayerEffect",
         "Fine Detail",
         "A sharp pencil with shorter, denser strokes",
         {V("BEsi", -50), V("BEpr", 40), V("BEco", 20), V("BEbt", 10), V("BEbl", -30)}},
        {"PencilSketch-LayerEffect",
         "Soft Shading",
         "Broad, light, soft strokes of the sketch pencil",
         {V("BEsi", 30), V("BEpr", -20), V("BEco", -30), V("BEbt", -40), V("BEbl", 20),
          V("BEbs", 3)}},
        {"PencilSketch-LayerEffect",
         "Bold Charcoal",
         "Dark charcoal across the background's strokes",
         {V("BEsi", 40), V("BEco", 40), V("BEbt", 50), V("BEbs", 2), V("BEsd", 45)}},
        {"Ink-LayerEffect", "Detail Brush", "A wider pen", {V("BEsi", 30)}},
        {"Ink-LayerEffect",
         "Fine Detail",
         "A fine pen with more edge detail",
         {V("BEsi", -50), V("BEpr", 40), V("BEbl", -20)}},
        {"Ink-LayerEffect",
         "Lighter Touch",
         "Less of the picture hatched, with a finer pen",
         {V("BEsi", -20), V("BEco", -40)}},
        {"Ink-LayerEffect",
         "Stippled",
         "Dots of ink in place of lines",
         {V("BEsi", -20), V("BEpr", 20), V("BEbs", 2)}},
        {"Ink-LayerEffect",
         "Cross Strokes",
         "Longer strokes across the background's, densely hatched",
         {V("BEsi", 20), V("BEbl", 40), V("BEbs", 1), V("BEsd", 90)}},
        {"Pointillism-LayerEffect",
         "Detail Brush",
         "Larger, more faithful dots",
         {V("BEsi", 30), V("BEpr", 30), V("BEbt", 10), V("BEbl", 10), V("BEcv", 10)}},
        {"Pointillism-LayerEffect",
         "Fine Dots",
         "Small dots that keep the detail",
         {V("BEsi", -60), V("BEpr", 40), V("BEco", 30)}},
        {"Pointillism-LayerEffect",
         "Big Dabs",
         "Large, loose dabs of color",
         {V("BEsi", 70), V("BEpr", -40), V("BEcv", 40)}},
        {"Comics-LayerEffect",
         "Detail Brush",
         "Larger features, stronger outlines",
         {V("BEsi", 30), V("BEpr", 30)}},
        {"Comics-LayerEffect",
         "Fine Detail",
         "Small features with fine outlines",
         {V("BEsi", -60), V("BEpr", -20)}},
        {"Comics-LayerEffect",
         "Heavy Shadows",
         "More shading with a larger pattern",
         {V("BEco", 50), V("BEbt", 50), V("BEbs", 1)}},
        {"Stylize-LayerEffect", "Detail Brush", "Wider lines", {V("BEsi", 30)}},
        {"Stylize-LayerEffect",
         "More Lines",
         "More edges drawn with finer lines",
         {V("BEco", 50), V("BEsi", -40)}},
        {"Stylize-LayerEffect",
         "Loose Lines",
         "Fewer, wavier lines",
         {V("BEco", -40), V("BEps", 2), V("BEbt", 40), V("BEcu", -40)}},
    };
    return presets;
}

// The name alone does not identify a preset: "Default" and "Fine Detail" occur in several groups,
// so both parts have to match exactly. The pointer returned belongs to the static list.
const FactoryPresetFile* FindFactoryPreset(const QString& group, const QString& name) {
    for (const FactoryPresetFile& preset : FactoryPresets()) {
        if (preset.group == group && preset.name == name)
            return &preset;
    }
    // Null covers an unknown group as well as an unknown name within a known group.
    return nullptr;
}

// A look is only a recipe: its presets are names, resolved when BuildLookParameters runs. A
// misspelled or renamed preset therefore compiles and shows up only there, as a false result with
// an error text.
const QList<FactoryLook>& FactoryLooks() {
    // Each row is category, name, description, medium, presets and own values. The presets must be
    // of groups the medium shows, with at most one from each group. The own values must stay
    // outside all groups the medium shows: PTbs or COcv are fine, while CObb has to come from a
    // Colors or Tone preset. A row that names no layer effect gets its medium's "Detail Brush".
    static const QList<FactoryLook> looks = {
        {"",
         "Factory Default",
         "Oil paint with every parameter at its default value",
         kOilPaint,
         {},
         {}},
        {"Oil Paint",
         "Classic Oil",
         "Medium strokes on a fine linen canvas",
         kOilPaint,
         {"Canvas/Fine Linen"},
         {}},
        {"Oil Paint",
         "Fine Detail",
         "Small, faithful strokes for portraits and close-ups",
         kOilPaint,
         {"Canvas/Fine Linen", "Lighting/Soft Light", "Paint-LayerEffect/Fine Detail"},
         {V("PTbs", 15), V("PTet", 32), V("PTth", 40), V("PTma", 35), V("COcv", 15)}},
        {"Oil Paint",
         "Broad Strokes",
         "Large bristle strokes with thick paint on rough canvas",
         kOilPaint,
         {"Canvas/Rough Canvas", "Paint-LayerEffect/Bold Impression"},
         {V("PTbs", 55), V("PTet", 10), V("PTth", 65), V("PTma", 70), V("COcv", 35), V("PTbp", 3)}},
        {"Oil Paint",
         "Soft Portrait",
         "Soft brush, warm light and a faded edge",
         kOilPaint,
         {"Colors/Warm Light", "Vignette/Soft Edge", "Lighting/Matte"},
         {V("PTbs", 20), V("PTet", 50), V("PTth", 25), V("PTma", 40), V("COcv", 10), V("PTbp", 1)}},
        {"Impasto",
         "Thick Impasto",
         "Heavy paint in raking light",
         kImpasto,
         {"Lighting/Strong Relief", "Impasto-LayerEffect/Fine Detail"},
         {V("PTbs", 40), V("PTet", 15), V("PTsc", 20), V("PTma", 45), V("PTco", 80), V("COcv", 30),
          V("PTbp", 1)}},
        {"Impasto",
         "Fine Bristles",
         "Smaller strokes of fine bristles",
         kImpasto,
         {"Canvas/Fine Linen"},
         {V("PTbs", 18), V("PTet", 40), V("PTsc", 35), V("PTma", 40), V("PTbp", 2)}},
        {"Impasto",
         "Swirling Paint",
         "Long, curving strokes of vivid paint",
         kImpasto,
         {"Colors/Vivid", "Impasto-LayerEffect/Heavy Paint"},
         {V("PTbs", 35), V("PTet", 15), V("PTsc", 75), V("PTma", 70), V("PTco", 60),
          V("COcv", 35)}},
        {"Watercolor",
         "Transparent Wash",
         "Broad, transparent washes on cold press paper, darker where each wash dried and the "
         "paper glowing through",
         kWatercolor,
         {"Canvas/Cold Press Paper", "Lighting/No Shine", "Colors/Bright"},
         {V("PTbp", 3), V("PTbs", 32), V("PTco", 60), V("PTet", 15)}},
        {"Watercolor",
         "Wet in Wet",
         "Large, soft washes of the wet brush that bloom into each other, with lively color",
         kWatercolor,
         {"Canvas/Cold Press Paper", "Lighting/No Shine", "Colors/Light",
          "Watercolor-LayerEffect/Wet Bloom"},
         {V("PTbp", 2), V("PTbs", 40), V("PTco", 60), V("PTma", 70), V("PTet", 10), V("COcv", 30)}},
        {"Watercolor",
         "Fine Detail",
         "Small washes on smooth hot press paper that keep the features of a face or a close-up",
         kWatercolor,
         {"Canvas/Hot Press Paper", "Lighting/No Shine", "Colors/Light",
          "Watercolor-LayerEffect/Fine Detail"},
         {V("PTbs", 15), V("PTco", 70), V("PTet", 10)}},
        {"Watercolor",
         "Dry Brush",
         "A dry brush dragged over rough paper: the paint skips and the grain shows in every "
         "stroke",
         kWatercolor,
         {"Canvas/Rough Paper", "Lighting/No Shine", "Colors/Light"},
         {V("PTbp", 1), V("PTbs", 25), V("PTco", 80)}},
        {"Pastel",
         "Soft Pastel on Toned Paper",
         "Soft chalk on a warm gray, toothed paper; its grain and color show between the strokes",
         kPastel,
         {"Canvas/Toned Paper", "Lighting/Matte"},
         {V("PTth", 30)}},
        {"Pastel",
         "Hard Pastel Sketch",
         "Fine, crisp hard pastel strokes on a pale cold press paper, light and open",
         kPastel,
         {"Canvas/Pale Cold Press", "Lighting/Matte", "Pastel-LayerEffect/Fine Detail"},
         {V("PTbp", 1), V("PTbs", 15), V("PTth", 50)}},
        {"Pastel",
         "Chalk on Dark Paper",
         "Broad chalk on a dark slate paper, the dark tooth showing through the lights",
         kPastel,
         {"Canvas/Dark Slate Paper", "Lighting/Matte", "Pastel-LayerEffect/Soft Smudge"},
         {V("PTbs", 30), V("PTth", 45)}},
        {"Color Pencil",
         "Pencil Hatching",
         "Straight, even colored pencil hatching on smooth paper, the paper white between the "
         "strokes",
         kColorPencil,
         {"Canvas/Hot Press Paper", "Lighting/No Shine"},
         {V("PTsc", 0), V("COcv", 5)}},
        {"Color Pencil",
         "Fine Detail",
         "A sharp pencil pressed harder in dense strokes, close to the photograph's detail",
         kColorPencil,
         {"Canvas/Hot Press Paper", "Lighting/No Shine", "ColorPencil-LayerEffect/Fine Detail"},
         {V("PTbs", 12), V("PTsc", 5), V("COcv", 5), V("PTth", 60), V("PTco", 70)}},
        {"Color Pencil",
         "Loose Sketch on Cream",
         "Broad, light, loosely bent strokes on a cream cold press paper",
         kColorPencil,
         {"Canvas/Cream Paper", "Lighting/No Shine", "ColorPencil-LayerEffect/Light Touch"},
         {V("PTbs", 40), V("PTco", 25), V("PTsc", 20), V("COcv", 15)}},
        {"Pencil Sketch",
         "Graphite Study",
         "An even graphite drawing on white drawing paper, strokes bending with the forms and the "
         "paper's tooth showing",
         kPencilSketch,
         {"Canvas/Drawing Paper", "PencilSketch-LayerEffect/Fine Detail"},
         {V("PTsc", 60), V("PTet", 50), V("PTco", 60)}},
        {"Pencil Sketch",
         "Light Sketch",
         "A quick, light sketch of loose doubled lines on smooth hot press paper, leaving much "
         "paper white",
         kPencilSketch,
         {"Canvas/Hot Press Paper", "PencilSketch-LayerEffect/Fine Detail"},
         {V("PTbp", 3), V("PTbs", 15), V("PTth", 30), V("PTco", 35)}},
        {"Pencil Sketch",
         "Dark Charcoal",
         "Broad, dark charcoal strokes with strong contrast on rough cold press paper",
         kPencilSketch,
         {"Canvas/Cold Press Paper", "Tone/Firm Contrast",
          "PencilSketch-LayerEffect/Bold Charcoal"},
         {V("PTbp", 2), V("PTbs", 45), V("PTth", 80), V("PTco", 80)}},
        {"Pencil Sketch",
         "Toned Paper",
         "A fine hard pencil drawing on warm gray natural-fiber paper with a soft vignette",
         kPencilSketch,
         {"Canvas/Natural Fibre", "Vignette/Light Fade", "PencilSketch-LayerEffect/Fine Detail"},
         {V("PTbp", 1), V("PTth", 60), V("PTco", 55)}},
        {"Pen & Ink",
         "Fine Hatching",
         "Fine pen hatching on smooth paper that swells in the shadows and thins in the lights, so "
         "faces and skies keep their tone",
         kInk,
         {"Canvas/Hot Press Paper", "Tone/Darker Mid-tones", "Ink-LayerEffect/Fine Detail"},
         {V("PTco", 100), V("PTet", 50)}},
        {"Pen & Ink",
         "Bold Crosshatch",
         "A broad nib, long strokes and dense cross-hatching for a dark, dramatic drawing",
         kInk,
         {"Canvas/Drawing Paper", "Tone/Dark and Dramatic", "Ink-LayerEffect/Cross Strokes"},
         {V("PTbp", 1), V("PTbs", 40), V("PTma", 65), V("PTco", 100)}},
        {"Pen & Ink",
         "Stipple",
         "Tone built from ink dots, small and sparse in the lights and merging in the shadows",
         kInk,
         {"Canvas/Hot Press Paper", "Tone/Darker Mid-tones", "Ink-LayerEffect/Stippled"},
         {V("PTbp", 2), V("PTbs", 20), V("PTco", 100)}},
        {"Pen & Ink",
         "Old Parchment",
         "Open hatching on cream parchment, fading out towards the edges like an old print",
         kInk,
         {"Canvas/Parchment", "Tone/Darker Mid-tones", "Vignette/Faded Print",
          "Ink-LayerEffect/Lighter Touch"},
         {V("PTco", 90), V("PTet", 40)}},
        {"Pointillism",
         "Fine Dots",
         "Small dots of pure color",
         kPointillism,
         {"Canvas/Cold Press Paper"},
         {V("PTbs", 12), V("PTet", 35)}},
        {"Pointillism",
         "Large Dots",
         "Large dabs, vivid color",
         kPointillism,
         {"Colors/Vivid", "Pointillism-LayerEffect/Fine Dots"},
         {V("PTbs", 45), V("PTet", 10), V("COcv", 30)}},
        {"Pointillism",
         "Soft Dots",
         "Thin paint, soft dots",
         kPointillism,
         {"Lighting/Soft Light", "Colors/Warm Light"},
         {V("PTth", 25), V("PTco", 70)}},
        {"Comics",
         "Color Comics",
         "Flat colors, black outlines and halftone dots",
         kComics,
         {"Canvas/No Texture", "Lighting/Matte"},
         {}},
        {"Comics",
         "Black and White",
         "Ink outlines and screens",
         kComics,
         {"Canvas/No Texture", "Lighting/Matte", "Comics-LayerEffect/Fine Detail"},
         {Code("COsm", "CObm"), V("PTth", 70)}},
        {"Comics",
         "Pop Art",
         "Few bright colors in strong halftone",
         kComics,
         {"Canvas/No Texture", "Lighting/Matte", "Colors/Vivid"},
         {V("PTet", 70), V("PTth", 80), V("STcl", 5), V("PTbs", 40)}},
        {"Stylize",
         "Illustration",
         "Colored shapes with pen lines",
         kStylize,
         {"Canvas/No Texture", "Lighting/Matte"},
         {}},
        {"Stylize",
         "Line Art",
         "Lines alone, with shadows",
         kStylize,
         {"Canvas/No Texture", "Lighting/Matte", "Stylize-Pen/Fine Liner"},
         {Code("STsm", "STla")}},
        {"Stylize",
         "Poster",
         "Few flat colors and bold lines",
         kStylize,
         {"Canvas/No Texture", "Lighting/Matte", "Stylize-Pen/Bold Marker", "Colors/Vivid",
          "Stylize-LayerEffect/More Lines"},
         {V("STcl", 4), V("PTbs", 45)}},
    };
    return looks;
}

// Expands a preset to one value for each key of its group, so that applying it also resets the
// keys it doesn't mention. "Colors/Vivid" gives COcb 25 and COsb 40 from its row, and CObb and
// COwa from the defaults. "Ink-LayerEffect/Detail Brush" gives BEsi 30 and 0 for BEco, BEpr, BEbl,
// BEbs and BEsd.
ParameterMap PresetParameterValues(const FactoryPresetFile& preset, const ParameterMap& defaults) {
    ParameterMap values;
    const FactoryPresetGroup* group = FindFactoryPresetGroup(preset.group);
    // An unknown group gives an empty map, not an error. BuildLookParameters looks the group up
    // itself before it calls this.
    if (!group)
        return values;
    // The starting values go in first, because the loop after this one replaces only entries that
    // already exist. For a relative group 0 means no offset, so the defaults are not consulted.
    for (ParameterKey key : group->keys)
        values.insert(key, group->relative ? QVariant(0) : defaults.value(key));
    for (const FactoryValue& v : preset.values) {
        // Keeps the result to exactly the group's keys. A value for a key of another group is
        // skipped without a message.
        if (values.contains(v.key))
            values.insert(v.key, v.value);
    }
    return values;
}

// Builds the complete parameter map of a look in out. On false, error names the look and the
// reason, and out may already hold part of the result, so it should not be used. On true, error is
// left as it was, so the return value has to be the test, not an empty text. The order matters:
// defaults, medium, presets, own values, layer set.
bool BuildLookParameters(const FactoryLook& look, const ParameterMap& defaults, ParameterMap& out,
                         QString& error) {
    // Starting from the full defaults means that groups the look doesn't name keep both their
    // values and their references from there.
    out = defaults;
    out.insert("FiMO"_key, look.medium);
    // Fetched before the presets are read, because the group's name is needed to see whether the
    // look brings its own layer effect, and its address to recognize that preset in the loop.
    const FactoryPresetGroup* layerGroup = LayerEffectGroupOf(look.medium);
    if (!layerGroup) {
        error = QStringLiteral("%1: no medium").arg(look.name);
        return false;
    }

    // A copy, since the look belongs to a constant list and a preset may be added here.
    QStringList presets = look.presets;
    bool namesLayerEffect = false;
    // The slash is part of the test, so that only the exact group name counts and not a longer
    // name that begins the same way.
    for (const QString& p : presets)
        namesLayerEffect = namesLayerEffect || p.startsWith(layerGroup->name + '/');
    // Makes sure that one layer effect is in the list, so layerValues is always filled once the
    // loop below has run through. "Classic Oil" names only "Canvas/Fine Linen" and so gets
    // "Paint-LayerEffect/Detail Brush" as its second preset. Every layer effect group needs a row
    // called "Detail Brush", or the looks that rely on this would fail with "no preset".
    if (!namesLayerEffect)
        presets.append(layerGroup->name + QStringLiteral("/Detail Brush"));

    // Remembers the groups already used, to catch a second preset of the same group.
    QHash<QString, QString> chosen;
    QList<ParameterKey> presetKeys;
    // The same values that go into out for the layer effect, collected a second time for the layer
    // at the end.
    ParameterMap layerValues;
    for (const QString& text : presets) {
        // Splits at the first slash, so a group name can't contain one. Without a slash the index
        // is -1, and left(-1) and mid(0) both give the whole text; no group has that name unless
        // it was meant as one, and no preset matches, so the next check reports it.
        const int slash = int(text.indexOf('/'));
        const QString groupName = text.left(slash), name = text.mid(slash + 1);
        const FactoryPresetGroup* group = FindFactoryPresetGroup(groupName);
        const FactoryPresetFile* preset = FindFactoryPreset(groupName, name);
        if (!group || !preset) {
            error = QStringLiteral("%1: no preset %2").arg(look.name, text);
            return false;
        }
        // An empty media list lets every medium through. "Tone/Bright" in an oil paint look stops
        // here, because Tone is shown by pencil sketch and ink only. Without this check the look
        // would carry values for a box that its medium doesn't show.
        if (!group->media.isEmpty() && !group->media.contains(look.medium)) {
            error = QStringLiteral("%1: the medium shows no group %2").arg(look.name, groupName);
            return false;
        }
        // A second preset would overwrite all keys and the reference of the first, as each preset
        // fills its whole group, and the first would be lost without a trace.
        if (chosen.contains(groupName)) {
            error = QStringLiteral("%1: two presets of %2").arg(look.name, groupName);
            return false;
        }
        chosen.insert(groupName, name);
        // For "Canvas/Fine Linen" this gives CVpa 40, CVpt CVp3 and the color text in CVct, with
        // CVcs and CVpr from the defaults.
        const ParameterMap values = PresetParameterValues(*preset, defaults);
        const QString reference = PresetReference(FactoryPreset, groupName, name).ToString();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            out.insert(it.key(), it.value());
        // The reference is stored beside the values it stands for, so that the group's key names
        // the preset whose values are in out. The own values checked further down can't change the
        // group's member keys, which keeps the two in step.
        out.insert(group->referenceKey, reference);
        // Both pointers come from the same static list, so comparing addresses is enough to tell
        // whether this is the layer effect group.
        if (group == layerGroup) {
            layerValues = values;
            // The layer carries the reference as well as the values, matching what out holds under
            // the same key.
            layerValues.insert(kLayerEffectKey, reference);
        }
    }
    // Keys of a group the medium shows belong to its presets; the Colors and Tone groups
    // share two keys but never show together.
    for (const FactoryPresetGroup& group : FactoryPresetGroups()) {
        // For ink this leaves Tone, Canvas, Lighting, Vignette and "Ink-LayerEffect", and skips
        // Colors, "Stylize-Pen" and the layer effects of the other media.
        if (!group.media.isEmpty() && !group.media.contains(look.medium))
            continue;
        presetKeys.append(group.keys);
    }
    for (const FactoryValue& v : look.values) {
        // Covers all groups the medium shows, not just those the look names: "Pop Art" may set
        // STcl to 5, but COsb would be refused even without its "Colors/Vivid". Otherwise a value
        // could differ from the preset that the group's reference names. "FiMO" is refused because
        // the medium comes from the look's own field, and a second value here would contradict the
        // groups already chosen by it.
        if (presetKeys.contains(v.key) || v.key == "FiMO"_key) {
            error = QStringLiteral("%1: '%2' belongs to a preset group")
                        .arg(look.name, KeyToText(v.key));
            return false;
        }
        // Written after the presets, though the check above means that these values replace only
        // defaults.
        out.insert(v.key, v.value);
    }

    // The layer set's one layer carries the layer effect, so the Layers tab opens on it and a
    // first stroke paints with it.
    LayerSet layers;
    // Has to come after the preset loop, which fills layerValues. For "Classic Oil" the layer gets
    // BEsi 30, BEpr 30, BEbt 10, BEbl 10, BEcv 10, BEbs 0 and the reference to "Detail Brush".
    layers.AddLayer(layerValues);
    out.insert("PBco"_key, layers.ToString());
    return true;
}

}  // namespace pigmora
