/*
 * Describes the dialog's controls as data, so that a control can be added, moved or reworded
 * without touching the code that builds it. Small builder functions produce rows holding a key, a
 * kind of control, its texts and a range or list; rows used by several media are constants. Tables
 * keyed by medium, and plain lists for the other groups, combine them in function-local statics
 * filled on first use. The accessors at the end hand out const references to these, and the dialog
 * walks them in order, passing each row to MakeControl. A lookup for an unknown medium yields an
 * empty result, not an error.
 */
#include "ui/window/PigmoraDialogTables.h"

#include <QHash>
#include <QtGlobal>

// The texts are translated where the dialog builds the controls.
#define N(text) QT_TRANSLATE_NOOP("PigmoraDialog", text)

namespace pigmora {
namespace {

// The same ten keys serve as values in ModeEntries and as lookup keys in both medium tables. A new
// medium needs an entry in all three: one missing from a table can still be chosen, but its panel
// comes up without rows.
constexpr ParameterKey kOilPaint = "FiOP"_key;
constexpr ParameterKey kImpasto = "FiIM"_key;
constexpr ParameterKey kWatercolor = "FiWA"_key;
constexpr ParameterKey kPointillism = "FiPO"_key;
constexpr ParameterKey kPastel = "FiPA"_key;
constexpr ParameterKey kPencilSketch = "FiPS"_key;
constexpr ParameterKey kInk = "FiIN"_key;
constexpr ParameterKey kColorPencil = "FiCP"_key;
constexpr ParameterKey kComics = "FiCO"_key;
constexpr ParameterKey kStylize = "FiST"_key;

// Without bounds a slider runs from 0 to 100. Rows that need another range pass both ends, as
// Posterization does with 3 and 12 or Brightness with -100 and 100. The visibility flag keeps its
// default unless the row is wrapped in Shown.
PanelRow Slider(ParameterKey key, const char* label, const char* toolTip, int minimum = 0,
                int maximum = 100) {
    return {key, PanelControl::Slider, label, toolTip, minimum, maximum};
}
// A layer's value relative to the background layer.
PanelRow Relative(ParameterKey key, const char* label, const char* toolTip) {
    // Zero sits in the middle, so a layer can move 100 steps below or above it.
    return Slider(key, label, toolTip, -100, 100);
}
PanelRow List(ParameterKey key, const char* label, const char* toolTip,
              const QList<ListEntry>& entries) {
    // The two zeros fill the range, which comes before the entries in the row. They cannot be left
    // out, or the entries would land in the wrong member of the initializer.
    return {key, PanelControl::List, label, toolTip, 0, 0, entries};
}
PanelRow Dial(ParameterKey key, const char* label, const char* toolTip) {
    return {key, PanelControl::Rotation, label, toolTip, 0, 360};
}
PanelRow QuarterDial(ParameterKey key, const char* label, const char* toolTip) {
    // The kind Inclination, not the smaller range, makes MakeControl build a quarter dial, so kind
    // and range have to be changed together.
    return {key, PanelControl::Inclination, label, toolTip, 0, 90};
}
PanelRow Color(ParameterKey key, const char* label, const char* toolTip) {
    return {key, PanelControl::Color, label, toolTip, 0, 0};
}
PanelRow Checkbox(ParameterKey key, const char* label, const char* toolTip) {
    return {key, PanelControl::Checkbox, label, toolTip, 0, 0};
}
// Takes the row by value and returns the changed copy, so a shared constant passed in stays as it
// was. For BEsi, Relative first makes a slider row from -100 to 100 and Shown then sets the flag
// on it. The flag counts only in preset groups; the plain group boxes for the background and debug
// rows are filled without reading it.
PanelRow Shown(PanelRow row) {
    row.alwaysVisible = true;
    return row;
}

// Lists that a background panel and its layer effect share.
const QList<ListEntry> kPaintBrushes = {
    {N("Default Brush"), 0}, {N("Soft Brush"), 1}, {N("Rough Brush"), 2}, {N("Bristle Brush"), 3}};
// A value has a meaning only together with its medium. Under the one key PTbp, 1 stands for Soft
// Brush in oil paint, Thick Bristles here and Dry Brush in watercolor. Background and layer effect
// use the same list, so PTbp and BEbs agree on the numbers; change a value and both change.
const QList<ListEntry> kImpastoBrushes = {
    {N("Default Brush"), 0}, {N("Thick Bristles"), 1}, {N("Fine Bristles"), 2}, {N("Texture"), 3}};
const QList<ListEntry> kWatercolorBrushes = {
    {N("Default Brush"), 0}, {N("Dry Brush"), 1}, {N("Wet Brush"), 2}, {N("Wash"), 3}};
const QList<ListEntry> kPastelTypes = {
    {N("Soft Pastel"), 0}, {N("Hard Pastel"), 1}, {N("Oil Pastel"), 2}, {N("Wax Crayon"), 3}};
const QList<ListEntry> kPencilTypes = {
    {N("Default Pencil"), 0}, {N("Hard Pencil"), 1}, {N("Charcoal"), 2}, {N("Sketch"), 3}};
// The densest pattern comes first although it carries 1.
const QList<ListEntry> kInkPatterns = {
    {N("Dense"), 1}, {N("Sparse"), 0}, {N("Dense Stipple"), 2}, {N("Sparse Stipple"), 3}};
const QList<ListEntry> kComicsPatterns = {
    {N("Default"), 0}, {N("Angled"), 1}, {N("Lattice"), 2}, {N("Braided"), 3}};
// Used by PTst in the pen group and by BEps in the Stylize layer effect. The latter has its own
// key, whereas the other effect lists use BEbs.
const QList<ListEntry> kPenStyles = {
    {N("Tapered Stroke"), 0}, {N("Fat Stroke"), 1}, {N("Wavy Stroke"), 2}};

// Background rows that several media share.
const char kBrushSizeTip[] =
    N("Size of features in the rendering.  Smaller gives more detailed results.");
const char kPhotorealismTip[] = N("Higher values make the art look more like the original photo");
const char kVariationTip[] = N("Randomly alter the colors for a more painterly look");
const char kCoverageTip[] =
    N("The amount the painting covers the canvas. When coverage is high, more brush strokes are "
      "placed on edges.");
const char kBendTip[] = N("Low values keep strokes straight.  High values let them wander.");
const char kPencilWidthTip[] =
    N("Controls the width of the pencil and the size of the features in the rendering");
const char kPressureTip[] = N("Higher values create darker strokes and higher contrast");
const char kFeatureSizeTip[] =
    N("Controls the size of features, halftone dots and shading pattern");
const char kPosterizationTip[] =
    N("The amount of color reduction in the image. Low values result in less colors.");
const char kPaintLengthTip[] = N("The average length of the brush strokes");

// Keys are shared between media under different labels. PTbs is Overall Brush Size here, Pencil
// Width and Feature Size in the constants below, and Pen Width in the ink table, each time from 0
// to 100. Renaming a key for one medium would therefore split it from the others.
const PanelRow kBrushSize = Slider("PTbs"_key, N("Overall Brush Size"), kBrushSizeTip);
const PanelRow kPhotorealism = Slider("PTet"_key, N("Photorealism"), kPhotorealismTip);
const PanelRow kPaintLength = Slider("PTma"_key, N("Paint Stroke Length"), kPaintLengthTip);
const PanelRow kVariation = Slider("COcv"_key, N("Stroke Color Variation"), kVariationTip);
// The label does not tell which key is behind it. PTco is Paint Coverage for watercolor and
// pointillism but Paint Thickness for impasto, while the Paint Thickness of oil paint and
// pointillism is PTth. The layer effects follow the same split, with BEco for impasto and BEbt for
// the other two.
const PanelRow kPaintCoverage = Slider("PTco"_key, N("Paint Coverage"), kCoverageTip);
const PanelRow kPencilWidth = Slider("PTbs"_key, N("Pencil Width"), kPencilWidthTip);
const PanelRow kPencilBend = Slider("PTsc"_key, N("Stroke Directional Bend"), kBendTip);
const PanelRow kPencilCoverage = Slider("PTco"_key, N("Overall Pencil Coverage"),
                                        N("Increase the density of the pencil strokes"));
const PanelRow kPencilPressure = Slider("PTth"_key, N("Pencil Pressure"), kPressureTip);
// The background direction covers the full circle. The layer effects do not repeat it: they use
// BEsd, a quarter dial from 0 to 90 that gives an offset from this direction.
const PanelRow kPencilDirection =
    Dial("PIsd"_key, N("Stroke Direction"), N("The direction of most of the pencil strokes"));
const PanelRow kFeatureSize = Slider("PTbs"_key, N("Feature Size"), kFeatureSizeTip);
// The range starts at 3, so unlike the other background sliders this one cannot be set to zero.
// From 3 to 12 it has ten settings.
const PanelRow kPosterization = Slider("STcl"_key, N("Posterization"), kPosterizationTip, 3, 12);

// Layer-effect rows that several media share.
const char kEffectBrushSizeTip[] =
    N("Relative size (to the background layer) of the brush strokes in the masked area");
const char kEffectPhotorealismTip[] = N("Amount the masked area resembles a photograph");
const char kEffectThicknessTip[] =
    N("Density of the paint relative to the background layer. Lower values create a softer look "
      "with less highlights.");
const char kEffectVariationTip[] =
    N("Randomly alter the colors for a more painterly look in the masked area");
const char kEffectPencilWidthTip[] =
    N("Relative size (to the background layer) of the pencil strokes in the masked area");

const PanelRow kEffectBrushSize = Shown(Relative("BEsi"_key, N("Brush Size"), kEffectBrushSizeTip));
const PanelRow kEffectPhotorealism =
    Shown(Relative("BEpr"_key, N("Photorealism"), kEffectPhotorealismTip));
const PanelRow kEffectPaintLength =
    Relative("BEbl"_key, N("Paint Stroke Length"),
             N("The average length of the brush strokes in the masked area"));
const PanelRow kEffectVariation =
    Relative("BEcv"_key, N("Stroke Color Variation"), kEffectVariationTip);
const PanelRow kEffectPaintCoverage = Relative("BEco"_key, N("Paint Coverage"), kCoverageTip);
// Differs from kEffectPhotorealism in its label only; key, tooltip, range and visibility are the
// same. The two pencil media use it.
const PanelRow kEffectPencilRealism =
    Shown(Relative("BEpr"_key, N("Photorealism Amount"), kEffectPhotorealismTip));
// For the two pencil media. Impasto uses the same key BEcu, but with a row of its own labelled
// Stroke Curvature.
const PanelRow kEffectBend = Relative("BEcu"_key, N("Stroke Directional Bend"), kBendTip);

// Maps each medium to its background rows, listed in the order in which the dialog adds them. The
// table is filled on the first call from the constants above, so that call must not come from a
// static initializer in another source file, which could run before those constants exist.
// Afterwards nothing changes the table, and references into it stay valid while the program runs.
const QHash<ParameterKey, QList<PanelRow>>& BackgroundTables() {
    // The shared rows are copied in, so an edit to one constant reaches several media: kBrushSize
    // appears in five of these lists and kPhotorealism in seven. A wording or range meant for one
    // medium belongs in a row written out in its own list, as the thickness rows are.
    static const QHash<ParameterKey, QList<PanelRow>> tables = {
        {kOilPaint,
         {kBrushSize, kPhotorealism,
          Slider("PTth"_key, N("Paint Thickness"),
                 N("The density of the paint. Lower values create a softer look with less "
                   "highlights.")),
          kPaintLength, kVariation,
          List("PTbp"_key, N("Brush Style"), N("The style of the brush pattern"), kPaintBrushes)}},
        {kImpasto,
         {kBrushSize, kPhotorealism,
          Slider("PTsc"_key, N("Stroke Curvature"),
                 N("The amount the strokes bend. A low value yields straight (unbending) "
                   "strokes.")),
          kPaintLength,
          Slider("PTco"_key, N("Paint Thickness"),
                 N("The amount and thickness of the paint. Lower values create a softer look "
                   "with less highlights.")),
          kVariation,
          List("PTbp"_key, N("Brush Style"), N("The style of the brush pattern"),
               kImpastoBrushes)}},
        {kWatercolor,
         {kBrushSize, kPhotorealism, kPaintCoverage, kPaintLength, kVariation,
          List("PTbp"_key, N("Brush Style"), N("The style of the brush pattern"),
               kWatercolorBrushes)}},
        {kPointillism,
         {kBrushSize, kPhotorealism, kPaintCoverage,
          Slider("PTth"_key, N("Paint Thickness"),
                 N("The density of the paint. Lower values create a softer look")),
          kPaintLength, kVariation}},
        {kPastel,
         {kBrushSize, kPhotorealism,
          Slider("PTth"_key, N("Coverage"), N("The amount the drawing covers the canvas")),
          Slider("PTma"_key, N("Pastel Stroke Length"),
                 N("The average length of the drawing strokes")),
          kVariation,
          List("PTbp"_key, N("Pastel Type"), N("The type of pastel used for drawing strokes"),
               kPastelTypes)}},
        {kPencilSketch,
         {kPencilWidth, kPhotorealism, kPencilBend, kPencilCoverage, kPencilPressure,
          Slider("PTma"_key, N("Pencil Stroke Length"),
                 N("The average length of the pencil strokes")),
          List("PTbp"_key, N("Pencil Type"), N("The type of pencil"), kPencilTypes),
          kPencilDirection}},
        {kInk,
         {Slider("PTbs"_key, N("Pen Width"),
                 N("Controls the width of the pen and the size of the features in the "
                   "rendering")),
          Slider("PTco"_key, N("Tone Amount"),
                 N("The tone (brightness) boundary between light and dark regions in the "
                   "image")),
          Slider("PTet"_key, N("Edge Detail Amount"), N("Increase the darkening around edges")),
          Slider("PTma"_key, N("Pen Stroke Length"), N("The average length of the pen strokes")),
          List("PTbp"_key, N("Shading Pattern"), N("The type of drawing pattern"), kInkPatterns),
          Dial("PIsd"_key, N("Stroke Direction"), N("The direction of most of the pen strokes"))}},
        {kColorPencil,
         {kPencilWidth, kPhotorealism, kPencilBend, kPencilCoverage, kPencilPressure, kVariation,
          kPencilDirection}},
        {kComics,
         {kFeatureSize,
          Slider("PTet"_key, N("Edge Strength"),
                 N("Increases the number and thickness of the black outlines")),
          Slider("PTth"_key, N("Halftoning Amount"),
                 N("The opacity of the halftone dots in color mode, the thresold for the "
                   "halftoning in black and white mode")),
          Slider("STtr"_key, N("Shading Amount"),
                 N("The range of dark tones affected by shading. Higher values allow the "
                   "shading in more regions.")),
          Slider("COss"_key, N("Shading Scale"),
                 N("The size of the pattern used in the shadows and dark regions")),
          kPosterization,
          List("PTbp"_key, N("Shading Pattern"),
               N("Pattern used to shade the shadows and dark regions of the image"),
               kComicsPatterns)}},
        {kStylize,
         {kFeatureSize,
          Slider("STtr"_key, N("Shadow Threshold"),
                 N("Higher values increase the area covered by shadows")),
          kPosterization}},
    };
    return tables;
}

// Keeps the preset group's name next to its rows, so that both come from one lookup. The name is
// not marked for translation and reaches the PresetGroupbox as written, the same in every
// language.
struct LayerEffectTable {
    const char* groupName;
    QList<PanelRow> rows;
};

// The effect rows mirror the background rows of their medium, in the same order and under BE keys:
// BEsi goes with PTbs, BEpr with PTet, BEcu with PTsc, BEco with PTco, BEbt with PTth, BEbl with
// PTma, BEcv with COcv, BEbs with PTbp and BEsd with PIsd. In ink, for instance, PTco and BEco are
// both Tone Amount. When a background row is added or moved, its partner here needs the same care.
const QHash<ParameterKey, LayerEffectTable>& LayerEffectTables() {
    // Two media break the pairing. In comics BEco goes with STtr and BEbt with COss, while
    // Halftoning Amount and Posterization have no effect row. The Stylize rows mirror the pen
    // group instead of the background panel: BEco goes with STnl, BEsi with STpw, BEps with PTst,
    // BEbt with STss and BEcu with STpa. The pen colour has no partner.
    static const QHash<ParameterKey, LayerEffectTable> tables = {
        {kOilPaint,
         {"Paint-LayerEffect",
          {kEffectBrushSize, kEffectPhotorealism,
           Relative("BEbt"_key, N("Paint Thickness"), kEffectThicknessTip), kEffectPaintLength,
           kEffectVariation,
           List("BEbs"_key, N("Brush Style"), N("The style of the brush pattern"),
                kPaintBrushes)}}},
        {kImpasto,
         {"Impasto-LayerEffect",
          {kEffectBrushSize, kEffectPhotorealism,
           Relative("BEcu"_key, N("Stroke Curvature"),
                    N("The amount the strokes bend. A low value yields straight (unbending) "
                      "strokes.")),
           kEffectPaintLength, Relative("BEco"_key, N("Paint Thickness"), kEffectThicknessTip),
           kEffectVariation,
           List("BEbs"_key, N("Brush Style"), N("The style of the brush pattern"),
                kImpastoBrushes)}}},
        {kWatercolor,
         {"Watercolor-LayerEffect",
          {kEffectBrushSize, kEffectPhotorealism, kEffectPaintCoverage, kEffectPaintLength,
           kEffectVariation,
           List("BEbs"_key, N("Brush Style"), N("The style of the brush pattern"),
                kWatercolorBrushes)}}},
        {kPointillism,
         {"Pointillism-LayerEffect",
          {kEffectBrushSize, kEffectPhotorealism, kEffectPaintCoverage,
           Relative("BEbt"_key, N("Paint Thickness"),
                    N("Density of the paint relative to the background layer. Lower values "
                      "create a softer look.")),
           kEffectPaintLength, kEffectVariation}}},
        {kPastel,
         {"Pastel-LayerEffect",
          {kEffectBrushSize, kEffectPhotorealism,
           Relative("BEbt"_key, N("Coverage"),
                    N("The amount the drawing covers the canvas in the masked area")),
           Relative("BEbl"_key, N("Pastel Stroke Length"),
                    N("The average length of the drawing strokes in the masked area")),
           kEffectVariation,
           List("BEbs"_key, N("Brush Style"), N("The style of the brush pattern"), kPastelTypes)}}},
        {kPencilSketch,
         {"PencilSketch-LayerEffect",
          {Shown(Relative("BEsi"_key, N("Pencil Width"), kEffectPencilWidthTip)),
           kEffectPencilRealism, kEffectBend,
           Relative("BEco"_key, N("Pencil Coverage"),
                    N("Increase the density of the pencil strokes in the masked area")),
           Relative("BEbt"_key, N("Pencil Pressure"),
                    N("Higher values create darker strokes and higher contrast in the masked "
                      "area")),
           Relative("BEbl"_key, N("Pencil Stroke Length"),
                    N("The average length of the pencil strokes in the masked area")),
           List("BEbs"_key, N("Pencil Type"), N("The type of pencil"), kPencilTypes),
           QuarterDial("BEsd"_key, N("Stroke Offset"),
                       N("The direction of most of the pencil strokes relative to the "
                         "background strokes"))}}},
        {kInk,
         {"Ink-LayerEffect",
          {Shown(Relative("BEsi"_key, N("Pen Width"),
                          N("Relative size (to the background layer) of the pen strokes in the "
                            "masked area"))),
           Shown(Relative("BEco"_key, N("Tone Amount"),
                          N("The tone (brightness) boundary between light and dark regions in "
                            "the image"))),
           Relative("BEpr"_key, N("Edge Detail Amount"), N("Increase the darkening around edges")),
           Relative("BEbl"_key, N("Pen Stroke Length"), N("The average length of the pen strokes")),
           List("BEbs"_key, N("Shading Pattern"), N("The type of drawing pattern"), kInkPatterns),
           QuarterDial("BEsd"_key, N("Stroke Offset"),
                       N("The direction of most of the pen strokes relative to the background "
                         "strokes"))}}},
        {kColorPencil,
         {"ColorPencil-LayerEffect",
          {Shown(Relative("BEsi"_key, N("Relative Pencil Width"), kEffectPencilWidthTip)),
           kEffectPencilRealism, kEffectBend,
           Relative("BEco"_key, N("Overall Pencil Coverage"),
                    N("Increase the density of the pencil strokes")),
           Relative("BEbt"_key, N("Pencil Pressure"), kPressureTip),
           Relative("BEcv"_key, N("Stroke Color Variation"),
                    N("Randomly alter the colors for a more painterly look in the brushed area")),
           QuarterDial("BEsd"_key, N("Stroke Offset"),
                       N("The direction of most of the pen strokes relative to the background "
                         "strokes."))}}},
        {kComics,
         {"Comics-LayerEffect",
          {Shown(Relative("BEsi"_key, N("Feature Size"),
                          N("Controls the size of features and shading pattern in the masked "
                            "area"))),
           Shown(Relative("BEpr"_key, N("Edge Strength"),
                          N("Increases the number and thickness of the black outlines in the "
                            "masked area"))),
           Relative("BEco"_key, N("Shading Amount"),
                    N("The range of dark tones affected by shading. Higher values allow the "
                      "shading in more regions.")),
           Relative("BEbt"_key, N("Shading Scale"),
                    N("The size of the pattern used in the shadows and dark regions")),
           List("BEbs"_key, N("Shading Pattern"),
                N("Pattern used to shade the shadows and dark regions of the image"),
                kComicsPatterns)}}},
        {kStylize,
         {"Stylize-LayerEffect",
          {Shown(Relative("BEco"_key, N("Number of Lines"),
                          N("Higher values cover more edges with lines in the masked area"))),
           Relative("BEsi"_key, N("Pen Width"),
                    N("The width of the pen relative to the choice of feature size in the masked "
                      "area")),
           List("BEps"_key, N("Pen Style"),
                N("Stylistic manner in which the pen strokes are drawn in the masked area"),
                kPenStyles),
           Relative("BEbt"_key, N("Pen Style Effect"),
                    N("The influence of the pen style on the lines in the masked area")),
           Relative("BEcu"_key, N("Line Flexibility"),
                    N("The ability of the pen strokes to hug the edges. Low values produce "
                      "straighter, more stylized lines."))}}},
    };
    return tables;
}

// Stands in for the rows of a medium that has no table. It has to outlive the call, because
// BackgroundRows and LayerEffectRows return references. Being a const list like the table values,
// it also lets their conditional expressions yield a reference and not a temporary copy.
const QList<PanelRow> kNoRows;

}  // namespace

// The entries are in alphabetical order of the English labels, which is not the order of the key
// constants. Each value is the medium's key, so entries can be moved freely without changing what
// a choice means.
const QList<ListEntry>& ModeEntries() {
    static const QList<ListEntry> entries = {
        {N("Color Pencil"), kColorPencil},
        {N("Comics"), kComics},
        {N("Impasto"), kImpasto},
        {N("Oil Paint"), kOilPaint},
        {N("Pastel"), kPastel},
        {N("Pen & Ink"), kInk},
        {N("Pencil Sketch"), kPencilSketch},
        {N("Pointillism"), kPointillism},
        {N("Stylize"), kStylize},
        {N("Watercolor"), kWatercolor},
    };
    return entries;
}

// The returned list belongs to the static table or is kNoRows, so callers may keep the reference
// but not change it. The lookup uses find, so an unknown medium adds nothing to the table.
const QList<PanelRow>& BackgroundRows(ParameterKey medium) {
    const auto& tables = BackgroundTables();
    const auto it = tables.find(medium);
    return it == tables.end() ? kNoRows : it.value();
}

// Kept apart from the Stylize background rows because these go into a preset group of their own,
// below that panel. Only Number of Lines is marked Shown. The flag has an effect here, whereas the
// background rows of the medium tables are placed without it.
const QList<PanelRow>& StylizePenRows() {
    static const QList<PanelRow> rows = {
        Shown(Slider("STnl"_key, N("Number of Lines"),
                     N("Higher values cover more edges with lines"))),
        Slider("STpw"_key, N("Pen Width"),
               N("The width of the pen relative to the choice of feature size")),
        Color("STec"_key, N("Pen Color"), N("The color of the pen lines and shading")),
        List("PTst"_key, N("Pen Style"), N("Stylistic manner in which the pen strokes are drawn"),
             kPenStyles),
        Slider("STss"_key, N("Pen Style Effect"), N("The influence of the pen style on the lines")),
        Slider("STpa"_key, N("Line Flexibility"),
               N("The ability of the pen strokes to hug the edges. Low values produce straighter, "
                 "more stylized lines.")),
    };
    return rows;
}

// An unknown medium gives an empty string and not null, so BuildLayerEffectPanel can convert the
// result without a check.
const char* LayerEffectGroupName(ParameterKey medium) {
    const auto& tables = LayerEffectTables();
    const auto it = tables.find(medium);
    return it == tables.end() ? "" : it->groupName;
}

const QList<PanelRow>& LayerEffectRows(ParameterKey medium) {
    const auto& tables = LayerEffectTables();
    const auto it = tables.find(medium);
    return it == tables.end() ? kNoRows : it->rows;
}

// Each row is Shown because the dialog hides this group's disclosure button, so there would be no
// button to open the group for a row without the flag. The sliders run from -100 to 100, with zero
// in the middle.
const QList<PanelRow>& ColorAdjustmentRows() {
    static const QList<PanelRow> rows = {
        Shown(Slider("CObb"_key, N("Brightness"), N("Brighten or darken the image"), -100, 100)),
        Shown(Slider("COcb"_key, N("Contrast"),
                     N("Control how dramatic the differences are between highlights and shadows"),
                     -100, 100)),
        Shown(Slider("COsb"_key, N("Saturation"), N("Affects the vividness of the colors"), -100,
                     100)),
        Shown(Slider("COwa"_key, N("Temperature (cool/warm)"),
                     N("Positive values warm the image, negative values cool it"), -100, 100)),
    };
    return rows;
}

// The first two rows are copies of the Brightness and Contrast rows, taken by position. Inserting
// or reordering rows in ColorAdjustmentRows would silently put others in their place: with
// Saturation moved to the top, the tone group would start with Saturation and Brightness. Calling
// the function, not reading a constant, makes sure the colour rows exist before they are copied.
const QList<PanelRow>& ToneAdjustmentRows() {
    static const QList<PanelRow> rows = {
        ColorAdjustmentRows()[0],
        ColorAdjustmentRows()[1],
        Shown(Checkbox("PSau"_key, N("Automatic Color Conversion"),
                       N("Standard color to grayscale conversion"))),
        Shown(Slider("PSrc"_key, N("Red Channel Strength (%)"),
                     N("Amount that red influences the grayscale conversion. A high value makes "
                       "reds become a light tone."))),
        Shown(Slider("PSgc"_key, N("Green Channel Strength (%)"),
                     N("Amount that green influences the grayscale conversion. A high value makes "
                       "greens become a light tone."))),
        Shown(Slider("PSbc"_key, N("Blue Channel Strength (%)"),
                     N("Amount that blue influences the grayscale conversion. A high value makes "
                       "blues become a light tone."))),
    };
    return rows;
}

// The texture list is grouped by the first word of its labels, so its order does not follow the
// codes: after None come CVp3 and CVpB, and the default canvas CVp1 is fourth. The value of an
// entry is the whole four-character key, so even None is CVp0 and not zero.
const QList<PanelRow>& CanvasRows() {
    static const QList<PanelRow> rows = {
        Shown(Slider("CVpa"_key, N("Thickness"),
                     N("The strength of the canvas effect on the media and lighting"))),
        Slider("CVcs"_key, N("Zoom"), N("The size of the canvas pattern")),
        // Fifteen of the texture codes: 'CVp2' and 'CVp6' are not offered.
        List("CVpt"_key, N("Texture"), N("The pattern used for the canvas"),
             {{N("None"), "CVp0"_key},
              {N("Canvas, close weave"), "CVp3"_key},
              {N("Canvas, cloth"), "CVpB"_key},
              {N("Canvas, default"), "CVp1"_key},
              {N("Canvas, rough weave"), "CVp9"_key},
              {N("Paper, cold press"), "CVpG"_key},
              {N("Paper, Paper, rough"), "CVp5"_key},
              {N("Paper, hot press"), "CVpC"_key},
              {N("Paper, natural fiber"), "CVpF"_key},
              {N("Paper, parchment"), "CVp4"_key},
              {N("Paper, drawing paper"), "CVp7"_key},
              {N("Other, brick wall"), "CVpA"_key},
              {N("Other, cardboard"), "CVp8"_key},
              {N("Other, leather"), "CVpD"_key},
              {N("Other, wood"), "CVpE"_key}}),
        Color("CVct"_key, N("Color"), N("The color of the canvas")),
        Checkbox("CVpr"_key, N("Preserve Transparency"),
                 N("When selected, the canvas will not overwrite the transparency of the layer")),
    };
    return rows;
}

// The two dials must stay next to each other: BuildCanvasPage puts only consecutive dials in one
// row, so the colour row between them would give each a row of its own. Direction is a full circle
// and Angle a quarter, from 0 to 90. The blank at the end of the highlight colour's key belongs to
// it and brings it to four characters like the other keys; without it the key would be a different
// one.
const QList<PanelRow>& LightingRows() {
    static const QList<PanelRow> rows = {
        Shown(
            Slider("Brgh"_key, N("Highlight Brightness"), N("Intensity of the shiny highlights"))),
        Shown(Slider("Shrp"_key, N("Highlight Size"), N("Size of the shiny highlights"))),
        Dial("Drct"_key, N("Direction"), N("The direction of the light (0 to 360 degrees).")),
        QuarterDial("INcl"_key, N("Angle"),
                    N("Angle formed between the light and the page (Inclination)")),
        Color("Clr "_key, N("Highlight Color"), N("Color of the shiny highlights")),
    };
    return rows;
}

// Size is the only slider here that goes below zero, from -100 to 100; the others start at 0.
// Amount alone is Shown, as it decides whether there is a vignette at all.
const QList<PanelRow>& VignetteRows() {
    static const QList<PanelRow> rows = {
        Shown(Slider("BKva"_key, N("Amount"),
                     N("Intensity of vignette. If you set the value to 0, the vignette will "
                       "disappear."))),
        Slider("BKvs"_key, N("Size"),
               N("The radius of the vignette. Negative values shrink the vignette, positive "
                 "values enlarge it."),
               -100, 100),
        Slider("BKvf"_key, N("Softness"),
               N("Controls how abruptly the art fades to the canvas color")),
        Slider("BKda"_key, N("Distortion"),
               N("Randomly displace the edge of the vignette for a more handmade look")),
    };
    return rows;
}

// These rows go into a plain group box, which is why none is marked Shown. BuildDebugGroup creates
// their controls along with the group and then hides it, so the keys have controls even while
// nothing of them is seen.
const QList<PanelRow>& DebugRows() {
    static const QList<PanelRow> rows = {
        Checkbox("DEc1"_key, N("Scribble"), N("Debug Checkbox1")),
        Checkbox("DEc2"_key, N("Cross Hatch"), N("Debug Checkbox2")),
        Checkbox("DEc3"_key, N("Tone"), N("Debug Checkbox2")),
        Checkbox("DEc4"_key, N("Edge"), N("Debug Checkbox2")),
        Slider("DEs1"_key, N("Debug Slider1"), N("Debug Slider")),
        Slider("DEs2"_key, N("Debug Slider2"), N("Debug Slider")),
        Slider("DEs3"_key, N("Debug Slider3"), N("Debug Slider")),
    };
    return rows;
}

}  // namespace pigmora
