// The dialog's panels against their tables: every control of every panel, in order, with its
// key, class, label, tool tip, range or list entries and whether it stays while its group is
// closed ("-": a panel that cannot be closed). Texts are kept exactly, typos included.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>

#include "tests/ui/window/DialogTestSupport.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/CustomSlider.h"
#include "ui/controls/DisclosureLayout.h"
#include "ui/controls/IntSpinBox.h"
#include "ui/controls/ListBoxControl.h"
#include "ui/controls/PresetGroupbox.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/mask/InPreviewPaintControl.h"

namespace pigmora::test {
namespace {

// panel | key | class | label | tool tip | range, entries or eyedropper | always visible
const char kPanelTables[] = R"(
Artistic Style | FiMO | ListBoxControl | Mode: | The artistic style or media style | Color Pencil=FiCP; Comics=FiCO; Impasto=FiIM; Oil Paint=FiOP; Pastel=FiPA; Pen & Ink=FiIN; Pencil Sketch=FiPS; Pointillism=FiPO; Stylize=FiST; Watercolor=FiWA | -
Comics Mode | COsm | RadioGroupControl | Comics Mode | The main mode of the filter | Color Comics=COcm; Black and White Comics=CObm | -
Stylize Mode | STsm | RadioGroupControl | Stylize Mode | The main mode of the filter | Colored Illustration=STcm; Line Art=STla | -
FiOP background | PTbs | IntSliderControl | Overall Brush Size | Size of features in the rendering.  Smaller gives more detailed results. | 0..100 | -
FiOP background | PTet | IntSliderControl | Photorealism | Higher values make the art look more like the original photo | 0..100 | -
FiOP background | PTth | IntSliderControl | Paint Thickness | The density of the paint. Lower values create a softer look with less highlights. | 0..100 | -
FiOP background | PTma | IntSliderControl | Paint Stroke Length | The average length of the brush strokes | 0..100 | -
FiOP background | COcv | IntSliderControl | Stroke Color Variation | Randomly alter the colors for a more painterly look | 0..100 | -
FiOP background | PTbp | ListBoxControl | Brush Style | The style of the brush pattern | Default Brush=0; Soft Brush=1; Rough Brush=2; Bristle Brush=3 | -
FiIM background | PTbs | IntSliderControl | Overall Brush Size | Size of features in the rendering.  Smaller gives more detailed results. | 0..100 | -
FiIM background | PTet | IntSliderControl | Photorealism | Higher values make the art look more like the original photo | 0..100 | -
FiIM background | PTsc | IntSliderControl | Stroke Curvature | The amount the strokes bend. A low value yields straight (unbending) strokes. | 0..100 | -
FiIM background | PTma | IntSliderControl | Paint Stroke Length | The average length of the brush strokes | 0..100 | -
FiIM background | PTco | IntSliderControl | Paint Thickness | The amount and thickness of the paint. Lower values create a softer look with less highlights. | 0..100 | -
FiIM background | COcv | IntSliderControl | Stroke Color Variation | Randomly alter the colors for a more painterly look | 0..100 | -
FiIM background | PTbp | ListBoxControl | Brush Style | The style of the brush pattern | Default Brush=0; Thick Bristles=1; Fine Bristles=2; Texture=3 | -
FiWA background | PTbs | IntSliderControl | Overall Brush Size | Size of features in the rendering.  Smaller gives more detailed results. | 0..100 | -
FiWA background | PTet | IntSliderControl | Photorealism | Higher values make the art look more like the original photo | 0..100 | -
FiWA background | PTco | IntSliderControl | Paint Coverage | The amount the painting covers the canvas. When coverage is high, more brush strokes are placed on edges. | 0..100 | -
FiWA background | PTma | IntSliderControl | Paint Stroke Length | The average length of the brush strokes | 0..100 | -
FiWA background | COcv | IntSliderControl | Stroke Color Variation | Randomly alter the colors for a more painterly look | 0..100 | -
FiWA background | PTbp | ListBoxControl | Brush Style | The style of the brush pattern | Default Brush=0; Dry Brush=1; Wet Brush=2; Wash=3 | -
FiPO background | PTbs | IntSliderControl | Overall Brush Size | Size of features in the rendering.  Smaller gives more detailed results. | 0..100 | -
FiPO background | PTet | IntSliderControl | Photorealism | Higher values make the art look more like the original photo | 0..100 | -
FiPO background | PTco | IntSliderControl | Paint Coverage | The amount the painting covers the canvas. When coverage is high, more brush strokes are placed on edges. | 0..100 | -
FiPO background | PTth | IntSliderControl | Paint Thickness | The density of the paint. Lower values create a softer look | 0..100 | -
FiPO background | PTma | IntSliderControl | Paint Stroke Length | The average length of the brush strokes | 0..100 | -
FiPO background | COcv | IntSliderControl | Stroke Color Variation | Randomly alter the colors for a more painterly look | 0..100 | -
FiPA background | PTbs | IntSliderControl | Overall Brush Size | Size of features in the rendering.  Smaller gives more detailed results. | 0..100 | -
FiPA background | PTet | IntSliderControl | Photorealism | Higher values make the art look more like the original photo | 0..100 | -
FiPA background | PTth | IntSliderControl | Coverage | The amount the drawing covers the canvas | 0..100 | -
FiPA background | PTma | IntSliderControl | Pastel Stroke Length | The average length of the drawing strokes | 0..100 | -
FiPA background | COcv | IntSliderControl | Stroke Color Variation | Randomly alter the colors for a more painterly look | 0..100 | -
FiPA background | PTbp | ListBoxControl | Pastel Type | The type of pastel used for drawing strokes | Soft Pastel=0; Hard Pastel=1; Oil Pastel=2; Wax Crayon=3 | -
FiPS background | PTbs | IntSliderControl | Pencil Width | Controls the width of the pencil and the size of the features in the rendering | 0..100 | -
FiPS background | PTet | IntSliderControl | Photorealism | Higher values make the art look more like the original photo | 0..100 | -
FiPS background | PTsc | IntSliderControl | Stroke Directional Bend | Low values keep strokes straight.  High values let them wander. | 0..100 | -
FiPS background | PTco | IntSliderControl | Overall Pencil Coverage | Increase the density of the pencil strokes | 0..100 | -
FiPS background | PTth | IntSliderControl | Pencil Pressure | Higher values create darker strokes and higher contrast | 0..100 | -
FiPS background | PTma | IntSliderControl | Pencil Stroke Length | The average length of the pencil strokes | 0..100 | -
FiPS background | PTbp | ListBoxControl | Pencil Type | The type of pencil | Default Pencil=0; Hard Pencil=1; Charcoal=2; Sketch=3 | -
FiPS background | PIsd | RotationControl | Stroke Direction | The direction of most of the pencil strokes | 0..360 | -
FiIN background | PTbs | IntSliderControl | Pen Width | Controls the width of the pen and the size of the features in the rendering | 0..100 | -
FiIN background | PTco | IntSliderControl | Tone Amount | The tone (brightness) boundary between light and dark regions in the image | 0..100 | -
FiIN background | PTet | IntSliderControl | Edge Detail Amount | Increase the darkening around edges | 0..100 | -
FiIN background | PTma | IntSliderControl | Pen Stroke Length | The average length of the pen strokes | 0..100 | -
FiIN background | PTbp | ListBoxControl | Shading Pattern | The type of drawing pattern | Dense=1; Sparse=0; Dense Stipple=2; Sparse Stipple=3 | -
FiIN background | PIsd | RotationControl | Stroke Direction | The direction of most of the pen strokes | 0..360 | -
FiCP background | PTbs | IntSliderControl | Pencil Width | Controls the width of the pencil and the size of the features in the rendering | 0..100 | -
FiCP background | PTet | IntSliderControl | Photorealism | Higher values make the art look more like the original photo | 0..100 | -
FiCP background | PTsc | IntSliderControl | Stroke Directional Bend | Low values keep strokes straight.  High values let them wander. | 0..100 | -
FiCP background | PTco | IntSliderControl | Overall Pencil Coverage | Increase the density of the pencil strokes | 0..100 | -
FiCP background | PTth | IntSliderControl | Pencil Pressure | Higher values create darker strokes and higher contrast | 0..100 | -
FiCP background | COcv | IntSliderControl | Stroke Color Variation | Randomly alter the colors for a more painterly look | 0..100 | -
FiCP background | PIsd | RotationControl | Stroke Direction | The direction of most of the pencil strokes | 0..360 | -
FiCO background | PTbs | IntSliderControl | Feature Size | Controls the size of features, halftone dots and shading pattern | 0..100 | -
FiCO background | PTet | IntSliderControl | Edge Strength | Increases the number and thickness of the black outlines | 0..100 | -
FiCO background | PTth | IntSliderControl | Halftoning Amount | The opacity of the halftone dots in color mode, the thresold for the halftoning in black and white mode | 0..100 | -
FiCO background | STtr | IntSliderControl | Shading Amount | The range of dark tones affected by shading. Higher values allow the shading in more regions. | 0..100 | -
FiCO background | COss | IntSliderControl | Shading Scale | The size of the pattern used in the shadows and dark regions | 0..100 | -
FiCO background | STcl | IntSliderControl | Posterization | The amount of color reduction in the image. Low values result in less colors. | 3..12 | -
FiCO background | PTbp | ListBoxControl | Shading Pattern | Pattern used to shade the shadows and dark regions of the image | Default=0; Angled=1; Lattice=2; Braided=3 | -
FiST background | PTbs | IntSliderControl | Feature Size | Controls the size of features, halftone dots and shading pattern | 0..100 | -
FiST background | STtr | IntSliderControl | Shadow Threshold | Higher values increase the area covered by shadows | 0..100 | -
FiST background | STcl | IntSliderControl | Posterization | The amount of color reduction in the image. Low values result in less colors. | 3..12 | -
FiST pen | STnl | IntSliderControl | Number of Lines | Higher values cover more edges with lines | 0..100 | yes
FiST pen | STpw | IntSliderControl | Pen Width | The width of the pen relative to the choice of feature size | 0..100 | no
FiST pen | STec | ColorControl | Pen Color | The color of the pen lines and shading | eyedropper | no
FiST pen | PTst | ListBoxControl | Pen Style | Stylistic manner in which the pen strokes are drawn | Tapered Stroke=0; Fat Stroke=1; Wavy Stroke=2 | no
FiST pen | STss | IntSliderControl | Pen Style Effect | The influence of the pen style on the lines | 0..100 | no
FiST pen | STpa | IntSliderControl | Line Flexibility | The ability of the pen strokes to hug the edges. Low values produce straighter, more stylized lines. | 0..100 | no
FiOP effect | BEsi | IntSliderControl | Brush Size | Relative size (to the background layer) of the brush strokes in the masked area | -100..100 | yes
FiOP effect | BEpr | IntSliderControl | Photorealism | Amount the masked area resembles a photograph | -100..100 | yes
FiOP effect | BEbt | IntSliderControl | Paint Thickness | Density of the paint relative to the background layer. Lower values create a softer look with less highlights. | -100..100 | no
FiOP effect | BEbl | IntSliderControl | Paint Stroke Length | The average length of the brush strokes in the masked area | -100..100 | no
FiOP effect | BEcv | IntSliderControl | Stroke Color Variation | Randomly alter the colors for a more painterly look in the masked area | -100..100 | no
FiOP effect | BEbs | ListBoxControl | Brush Style | The style of the brush pattern | Default Brush=0; Soft Brush=1; Rough Brush=2; Bristle Brush=3 | no
FiIM effect | BEsi | IntSliderControl | Brush Size | Relative size (to the background layer) of the brush strokes in the masked area | -100..100 | yes
FiIM effect | BEpr | IntSliderControl | Photorealism | Amount the masked area resembles a photograph | -100..100 | yes
FiIM effect | BEcu | IntSliderControl | Stroke Curvature | The amount the strokes bend. A low value yields straight (unbending) strokes. | -100..100 | no
FiIM effect | BEbl | IntSliderControl | Paint Stroke Length | The average length of the brush strokes in the masked area | -100..100 | no
FiIM effect | BEco | IntSliderControl | Paint Thickness | Density of the paint relative to the background layer. Lower values create a softer look with less highlights. | -100..100 | no
FiIM effect | BEcv | IntSliderControl | Stroke Color Variation | Randomly alter the colors for a more painterly look in the masked area | -100..100 | no
FiIM effect | BEbs | ListBoxControl | Brush Style | The style of the brush pattern | Default Brush=0; Thick Bristles=1; Fine Bristles=2; Texture=3 | no
FiWA effect | BEsi | IntSliderControl | Brush Size | Relative size (to the background layer) of the brush strokes in the masked area | -100..100 | yes
FiWA effect | BEpr | IntSliderControl | Photorealism | Amount the masked area resembles a photograph | -100..100 | yes
FiWA effect | BEco | IntSliderControl | Paint Coverage | The amount the painting covers the canvas. When coverage is high, more brush strokes are placed on edges. | -100..100 | no
FiWA effect | BEbl | IntSliderControl | Paint Stroke Length | The average length of the brush strokes in the masked area | -100..100 | no
FiWA effect | BEcv | IntSliderControl | Stroke Color Variation | Randomly alter the colors for a more painterly look in the masked area | -100..100 | no
FiWA effect | BEbs | ListBoxControl | Brush Style | The style of the brush pattern | Default Brush=0; Dry Brush=1; Wet Brush=2; Wash=3 | no
FiPO effect | BEsi | IntSliderControl | Brush Size | Relative size (to the background layer) of the brush strokes in the masked area | -100..100 | yes
FiPO effect | BEpr | IntSliderControl | Photorealism | Amount the masked area resembles a photograph | -100..100 | yes
FiPO effect | BEco | IntSliderControl | Paint Coverage | The amount the painting covers the canvas. When coverage is high, more brush strokes are placed on edges. | -100..100 | no
FiPO effect | BEbt | IntSliderControl | Paint Thickness | Density of the paint relative to the background layer. Lower values create a softer look. | -100..100 | no
FiPO effect | BEbl | IntSliderControl | Paint Stroke Length | The average length of the brush strokes in the masked area | -100..100 | no
FiPO effect | BEcv | IntSliderControl | Stroke Color Variation | Randomly alter the colors for a more painterly look in the masked area | -100..100 | no
FiPA effect | BEsi | IntSliderControl | Brush Size | Relative size (to the background layer) of the brush strokes in the masked area | -100..100 | yes
FiPA effect | BEpr | IntSliderControl | Photorealism | Amount the masked area resembles a photograph | -100..100 | yes
FiPA effect | BEbt | IntSliderControl | Coverage | The amount the drawing covers the canvas in the masked area | -100..100 | no
FiPA effect | BEbl | IntSliderControl | Pastel Stroke Length | The average length of the drawing strokes in the masked area | -100..100 | no
FiPA effect | BEcv | IntSliderControl | Stroke Color Variation | Randomly alter the colors for a more painterly look in the masked area | -100..100 | no
FiPA effect | BEbs | ListBoxControl | Brush Style | The style of the brush pattern | Soft Pastel=0; Hard Pastel=1; Oil Pastel=2; Wax Crayon=3 | no
FiPS effect | BEsi | IntSliderControl | Pencil Width | Relative size (to the background layer) of the pencil strokes in the masked area | -100..100 | yes
FiPS effect | BEpr | IntSliderControl | Photorealism Amount | Amount the masked area resembles a photograph | -100..100 | yes
FiPS effect | BEcu | IntSliderControl | Stroke Directional Bend | Low values keep strokes straight.  High values let them wander. | -100..100 | no
FiPS effect | BEco | IntSliderControl | Pencil Coverage | Increase the density of the pencil strokes in the masked area | -100..100 | no
FiPS effect | BEbt | IntSliderControl | Pencil Pressure | Higher values create darker strokes and higher contrast in the masked area | -100..100 | no
FiPS effect | BEbl | IntSliderControl | Pencil Stroke Length | The average length of the pencil strokes in the masked area | -100..100 | no
FiPS effect | BEbs | ListBoxControl | Pencil Type | The type of pencil | Default Pencil=0; Hard Pencil=1; Charcoal=2; Sketch=3 | no
FiPS effect | BEsd | RotationControl | Stroke Offset | The direction of most of the pencil strokes relative to the background strokes | 0..90 | no
FiIN effect | BEsi | IntSliderControl | Pen Width | Relative size (to the background layer) of the pen strokes in the masked area | -100..100 | yes
FiIN effect | BEco | IntSliderControl | Tone Amount | The tone (brightness) boundary between light and dark regions in the image | -100..100 | yes
FiIN effect | BEpr | IntSliderControl | Edge Detail Amount | Increase the darkening around edges | -100..100 | no
FiIN effect | BEbl | IntSliderControl | Pen Stroke Length | The average length of the pen strokes | -100..100 | no
FiIN effect | BEbs | ListBoxControl | Shading Pattern | The type of drawing pattern | Dense=1; Sparse=0; Dense Stipple=2; Sparse Stipple=3 | no
FiIN effect | BEsd | RotationControl | Stroke Offset | The direction of most of the pen strokes relative to the background strokes | 0..90 | no
FiCP effect | BEsi | IntSliderControl | Relative Pencil Width | Relative size (to the background layer) of the pencil strokes in the masked area | -100..100 | yes
FiCP effect | BEpr | IntSliderControl | Photorealism Amount | Amount the masked area resembles a photograph | -100..100 | yes
FiCP effect | BEcu | IntSliderControl | Stroke Directional Bend | Low values keep strokes straight.  High values let them wander. | -100..100 | no
FiCP effect | BEco | IntSliderControl | Overall Pencil Coverage | Increase the density of the pencil strokes | -100..100 | no
FiCP effect | BEbt | IntSliderControl | Pencil Pressure | Higher values create darker strokes and higher contrast | -100..100 | no
FiCP effect | BEcv | IntSliderControl | Stroke Color Variation | Randomly alter the colors for a more painterly look in the brushed area | -100..100 | no
FiCP effect | BEsd | RotationControl | Stroke Offset | The direction of most of the pen strokes relative to the background strokes. | 0..90 | no
FiCO effect | BEsi | IntSliderControl | Feature Size | Controls the size of features and shading pattern in the masked area | -100..100 | yes
FiCO effect | BEpr | IntSliderControl | Edge Strength | Increases the number and thickness of the black outlines in the masked area | -100..100 | yes
FiCO effect | BEco | IntSliderControl | Shading Amount | The range of dark tones affected by shading. Higher values allow the shading in more regions. | -100..100 | no
FiCO effect | BEbt | IntSliderControl | Shading Scale | The size of the pattern used in the shadows and dark regions | -100..100 | no
FiCO effect | BEbs | ListBoxControl | Shading Pattern | Pattern used to shade the shadows and dark regions of the image | Default=0; Angled=1; Lattice=2; Braided=3 | no
FiST effect | BEco | IntSliderControl | Number of Lines | Higher values cover more edges with lines in the masked area | -100..100 | yes
FiST effect | BEsi | IntSliderControl | Pen Width | The width of the pen relative to the choice of feature size in the masked area | -100..100 | no
FiST effect | BEps | ListBoxControl | Pen Style | Stylistic manner in which the pen strokes are drawn in the masked area | Tapered Stroke=0; Fat Stroke=1; Wavy Stroke=2 | no
FiST effect | BEbt | IntSliderControl | Pen Style Effect | The influence of the pen style on the lines in the masked area | -100..100 | no
FiST effect | BEcu | IntSliderControl | Line Flexibility | The ability of the pen strokes to hug the edges. Low values produce straighter, more stylized lines. | -100..100 | no
Color Adjustments | CObb | IntSliderControl | Brightness | Brighten or darken the image | -100..100 | yes
Color Adjustments | COcb | IntSliderControl | Contrast | Control how dramatic the differences are between highlights and shadows | -100..100 | yes
Color Adjustments | COsb | IntSliderControl | Saturation | Affects the vividness of the colors | -100..100 | yes
Color Adjustments | COwa | IntSliderControl | Temperature (cool/warm) | Positive values warm the image, negative values cool it | -100..100 | yes
Tone Adjustments | CObb | IntSliderControl | Brightness | Brighten or darken the image | -100..100 | yes
Tone Adjustments | COcb | IntSliderControl | Contrast | Control how dramatic the differences are between highlights and shadows | -100..100 | yes
Tone Adjustments | PSau | CheckboxControl | Automatic Color Conversion | Standard color to grayscale conversion |  | yes
Tone Adjustments | PSrc | IntSliderControl | Red Channel Strength (%) | Amount that red influences the grayscale conversion. A high value makes reds become a light tone. | 0..100 | yes
Tone Adjustments | PSgc | IntSliderControl | Green Channel Strength (%) | Amount that green influences the grayscale conversion. A high value makes greens become a light tone. | 0..100 | yes
Tone Adjustments | PSbc | IntSliderControl | Blue Channel Strength (%) | Amount that blue influences the grayscale conversion. A high value makes blues become a light tone. | 0..100 | yes
Canvas | CVpa | IntSliderControl | Thickness | The strength of the canvas effect on the media and lighting | 0..100 | yes
Canvas | CVcs | IntSliderControl | Zoom | The size of the canvas pattern | 0..100 | no
Canvas | CVpt | ListBoxControl | Texture | The pattern used for the canvas | None=CVp0; Canvas, close weave=CVp3; Canvas, cloth=CVpB; Canvas, default=CVp1; Canvas, rough weave=CVp9; Paper, cold press=CVpG; Paper, Paper, rough=CVp5; Paper, hot press=CVpC; Paper, natural fiber=CVpF; Paper, parchment=CVp4; Paper, drawing paper=CVp7; Other, brick wall=CVpA; Other, cardboard=CVp8; Other, leather=CVpD; Other, wood=CVpE | no
Canvas | CVct | ColorControl | Color | The color of the canvas | eyedropper | no
Canvas | CVpr | CheckboxControl | Preserve Transparency | When selected, the canvas will not overwrite the transparency of the layer |  | no
Lighting | Brgh | IntSliderControl | Highlight Brightness | Intensity of the shiny highlights | 0..100 | yes
Lighting | Shrp | IntSliderControl | Highlight Size | Size of the shiny highlights | 0..100 | yes
Lighting | Drct | RotationControl | Direction | The direction of the light (0 to 360 degrees). | 0..360 | no
Lighting | INcl | RotationControl | Angle | Angle formed between the light and the page (Inclination) | 0..90 | no
Lighting | Clr  | ColorControl | Highlight Color | Color of the shiny highlights | eyedropper | no
Vignette | BKva | IntSliderControl | Amount | Intensity of vignette. If you set the value to 0, the vignette will disappear. | 0..100 | yes
Vignette | BKvs | IntSliderControl | Size | The radius of the vignette. Negative values shrink the vignette, positive values enlarge it. | -100..100 | no
Vignette | BKvf | IntSliderControl | Softness | Controls how abruptly the art fades to the canvas color | 0..100 | no
Vignette | BKda | IntSliderControl | Distortion | Randomly displace the edge of the vignette for a more handmade look | 0..100 | no
Debug | DEc1 | CheckboxControl | Scribble | Debug Checkbox1 |  | -
Debug | DEc2 | CheckboxControl | Cross Hatch | Debug Checkbox2 |  | -
Debug | DEc3 | CheckboxControl | Tone | Debug Checkbox2 |  | -
Debug | DEc4 | CheckboxControl | Edge | Debug Checkbox2 |  | -
Debug | DEs1 | IntSliderControl | Debug Slider1 | Debug Slider | 0..100 | -
Debug | DEs2 | IntSliderControl | Debug Slider2 | Debug Slider | 0..100 | -
Debug | DEs3 | IntSliderControl | Debug Slider3 | Debug Slider | 0..100 | -
)";

// One line of the table, split into its cells and kept as text, so that the test compares strings
// with strings and a failure prints both sides as the table spells them. The range cell depends on
// the class of the control: "0..100" for a slider or dial, "text=value" pairs for a list or radio
// group, "eyedropper" for a colour, nothing for a check box.
struct Row {
    // The key is held at four characters or more, and always is "yes", "no" or "-". The order of
    // these members matters, because Tables() fills a row by position from the cells.
    QString panel, key, className, label, toolTip, range, always;
};

// Parses the table text into rows, in the order of its lines; that order is what the test later
// expects of the controls. A line with the wrong number of cells is reported and left out. The
// check is an EXPECT because an ASSERT can stand only in a function that returns void.
QList<Row> Tables() {
    QList<Row> rows;
    // The raw string starts with a line break right after its opening bracket, which would give an
    // empty first line. Skipping empty parts drops that one and the one after the last row, so
    // neither is reported as malformed.
    for (const QString& line : QString::fromUtf8(kPanelTables).split('\n', Qt::SkipEmptyParts)) {
        // The separator is the bar with a space on both sides. An empty range cell is therefore
        // written with two spaces between its bars: "conversion |  | yes" splits into
        // "conversion", an empty cell and "yes", and the row still has seven cells. With a single
        // space between the bars the row would come out one cell short.
        const QStringList cells = line.split(QStringLiteral(" | "));
        EXPECT_EQ(cells.size(), 7) << line.toStdString();
        // The guard keeps the indexing below within the list when a line is malformed. The failure
        // is already recorded above, and the panel's row count then no longer matches either.
        if (cells.size() == 7)
            rows.append({cells[0], cells[1].leftJustified(4), cells[2], cells[3], cells[4],
                         cells[5].trimmed(), cells[6]});
    }
    // Rows of one panel need not be told apart here; the test groups them by their first cell.
    return rows;
}

// The code of a key as text, compared with the key cell of a row. The comparison is exact and
// counts trailing spaces, which is why Tables() pads a short key such as "Clr" to "Clr " with
// leftJustified(4).
QString KeyText(int key) {
    return KeyToText(key);
}

// An entry value as the table writes it: a four-letter code or a number.
QString ValueText(int value) {
    // The value itself does not tell whether it is a code or a plain number, so it is turned into
    // text first and judged by that: four characters with a letter in front count as a code. The
    // Texture entry for no canvas is thus written "None=CVp0", while a brush style with the value
    // 3 is written "Bristle Brush=3".
    const QString code = KeyToText(value);
    return code.size() == 4 && code.at(0).isLetter() ? code : QString::number(value);
}

// Finds the caption a user reads beside or on a control. The classes keep it in different widgets,
// so the cases are tried in turn and the first that fits decides; the plain QLabel comes last, for
// lists, dials and colours.
QString Label(ParameterControl* control) {
    // A slider's caption is the text of the slider widget itself, not of a separate label, so it
    // has to be asked for before the search for a QLabel.
    if (auto* slider = qobject_cast<SliderControl*>(control))
        return slider->Slider()->Text();
    if (auto* box = qobject_cast<CheckboxControl*>(control))
        return box->CheckBox()->text();
    // The group box inside the control is what marks a radio group here, not its class. A new
    // control class that contains a QGroupBox would take this branch too, and its title would be
    // read as the label.
    if (auto* radio = control->findChild<QGroupBox*>())
        return radio->title();
    // findChild searches the whole subtree and returns one match. A control with a second QLabel,
    // for a unit or a value, could therefore give that label's text instead of its caption.
    auto* label = control->findChild<QLabel*>();
    // A control without any label gives an empty text, so the test reports a mismatch against the
    // row instead of following a null pointer.
    return label ? label->text() : QString();
}

// Finds the tool tip in the widget that carries it: the combo box of a list, the group box of a
// radio group, otherwise the control itself. Moving a tip from the inner widget to the control, or
// the other way round, makes the rows of that class fail even if the words are the same.
QString ToolTip(ParameterControl* control) {
    if (auto* list = qobject_cast<ListBoxControl*>(control))
        return list->ComboBox()->toolTip();
    if (auto* radio = control->findChild<QGroupBox*>())
        return radio->toolTip();
    // Sliders, check boxes, dials and colours end up here, with the tip set on the control as a
    // whole.
    return control->toolTip();
}

// Writes what a control lets the user choose in the form of the table's range cell. Sliders and
// dials give their limits, lists and radio groups their entries in order, colours the word for
// their first menu action. A check box fits none of the cases and comes out empty, as its cell in
// the table is.
QString Range(ParameterControl* control) {
    if (auto* slider = qobject_cast<IntSliderControl*>(control)) {
        // The slider and the number box beside it show the same value, so their limits have to
        // agree. The text below is built from the slider alone; without these two checks a box
        // with other limits would go unnoticed.
        EXPECT_EQ(slider->Slider()->minimum(), slider->SpinBox()->minimum());
        EXPECT_EQ(slider->Slider()->maximum(), slider->SpinBox()->maximum());
        // The limits are joined with two dots, so a slider from -100 to 100 gives "-100..100" and
        // Posterization gives "3..12".
        return QStringLiteral("%1..%2")
            .arg(slider->Slider()->minimum())
            .arg(slider->Slider()->maximum());
    }
    // The lower end of a dial is written here as a fixed 0 and only the maximum is read from the
    // control: 360 for a direction such as Drct, 90 for an angle such as INcl.
    if (auto* dial = qobject_cast<RotationControl*>(control))
        return QStringLiteral("0..%1").arg(dial->Maximum());
    // Entries are gathered in the order the control holds them and are not sorted, so the order is
    // checked together with the texts and values. Shading Pattern shows why this matters: its list
    // starts with "Dense=1; Sparse=0", not with the lowest value.
    QStringList entries;
    if (auto* list = qobject_cast<ListBoxControl*>(control)) {
        // The value comes from the item's data, not from its position in the list. An entry moved
        // to another row keeps its value but changes the joined text, so the test still notices
        // the move.
        for (int i = 0; i < list->ComboBox()->count(); ++i)
            entries.append(list->ComboBox()->itemText(i) + "=" +
                           ValueText(list->ComboBox()->itemData(i).toInt()));
    } else if (auto* radio = qobject_cast<RadioGroupControl*>(control)) {
        // The buttons are walked as children of the control so that they come in child order, and
        // the value of each is then looked up backwards in Buttons(), which maps values to
        // buttons. Walking the map itself would follow the order of the map instead of that of the
        // buttons.
        for (QRadioButton* button : radio->findChildren<QRadioButton*>())
            entries.append(button->text() + "=" + ValueText(radio->Buttons().key(button)));
    } else if (auto* color = qobject_cast<ColorControl*>(control)) {
        // Only the first action of the colour menu is looked at, by its exact text. The test for
        // an empty list has to come first, since first() must not be called on one. Further
        // actions in the menu do not affect the result.
        const QList<QAction*> actions = color->Menu()->actions();
        return !actions.isEmpty() && actions.first()->text() == "Eyedropper" ? "eyedropper" : "";
    }
    // The separator has to match the one in the table, a semicolon and a space. Two entries give
    // "Color Comics=COcm; Black and White Comics=CObm", and a single one would stand without a
    // separator.
    return entries.join(QStringLiteral("; "));
}

// Finds the built widgets that belong to a panel name of the table. The lookup goes through the
// dialog's own members where it has them and through the group titles otherwise, so the names in
// the first column are partly codes with a suffix and partly titles seen on screen.
class DialogTablesTest : public DialogTest {
protected:
    // The built panel a table names, and its controls in the order they appear.
    QWidget* Panel(const QString& name) {
        // The first four characters are a medium's code only in names such as "FiOP background".
        // For a title such as "Canvas" they give a meaningless number, which does no harm because
        // the code is used only in the branches for " background", " pen" and " effect".
        const QString medium = name.left(4);
        // The length has to be checked before MakeKey4 is called, as that reads four bytes without
        // looking. A shorter name gets the code 0.
        const ParameterKey code = medium.size() == 4 ? MakeKey4(medium) : 0;
        // The suffixes include the space in front, so only a separate last word selects this
        // branch.
        if (name.endsWith(" background") || name.endsWith(" pen")) {
            const bool pen = name.endsWith(" pen");
            // One medium can have several panels under its code, which is why values() is used
            // here and not value(). For FiST the table names two: the plain background panel and
            // the pen panel, which is a PresetGroupbox. The class tells them apart: "FiST pen"
            // takes the first panel that is such a group, "FiST background" the first that is not.
            for (QWidget* panel : dialog->m_BackgroundPanels.values(code))
                if (bool(qobject_cast<PresetGroupbox*>(panel)) == pen)
                    return panel;
            // Null means that no panel of the wanted kind exists for this medium. The test stops
            // on it with the panel's name in its trace.
            return nullptr;
        }
        // value() gives a null pointer for a code without an entry and, unlike the index operator,
        // adds nothing to the dialog's map.
        if (name.endsWith(" effect"))
            return dialog->m_LayerEffectGroups.value(code);
        if (name == "Artistic Style")
            return dialog->m_ArtisticStyleGroup;
        if (name == "Debug")
            return dialog->m_DebugGroup;
        // The remaining names, such as "Canvas" or "Lighting", are searched by title among all
        // group boxes of the dialog. A box whose parent is a ParameterControl is passed over,
        // because it is the frame inside a single control, such as a radio group, and not a panel.
        // Titles have to be unique among the rest, since the first match is returned.
        for (auto* group : dialog->findChildren<QGroupBox*>())
            if (group->title() == name && !qobject_cast<ParameterControl*>(group->parentWidget()))
                return group;
        return nullptr;
    }
    // Builds a key at run time from four characters, as the _key literal takes only text written
    // in the source. The first character goes into the highest byte: "FiOP" has the bytes 46, 69,
    // 4F and 50 in hexadecimal and gives 0x46694F50. The text must have at least four characters.
    static ParameterKey MakeKey4(const QString& text) {
        const QByteArray bytes = text.toLatin1();
        // Each byte is made unsigned before it is shifted. A plain char may be signed, and a
        // negative one would spread its sign bit over the higher bytes when the parts are
        // combined.
        return (uchar(bytes[0]) << 24) | (uchar(bytes[1]) << 16) | (uchar(bytes[2]) << 8) |
               uchar(bytes[3]);
    }
    // Returns the controls to compare with a panel's rows. The Comics Mode and Stylize Mode
    // entries name a control rather than a group, so there the panel itself is the single result.
    static QList<ParameterControl*> Controls(QWidget* panel) {
        if (auto* control = qobject_cast<ParameterControl*>(panel))
            return {control};
        // Only direct children count, so a control nested inside another widget of the panel is
        // not listed and would show up as a wrong count. The result follows the child list, hidden
        // controls included, and does not depend on what is on screen.
        return panel->findChildren<ParameterControl*>(Qt::FindDirectChildrenOnly);
    }
};

// Groups the rows by panel, finds each panel in an opened dialog and compares it control by
// control. The comparison runs by position, so a control that is missing, added or moved fails as
// surely as one with a changed text.
TEST_F(DialogTablesTest, EveryPanelHoldsExactlyTheControlsOfItsTable) {
    Open();
    // The names are kept in a list beside the map because QMap sorts by key, while the panels are
    // to be checked in the order of the table.
    QStringList panels;
    QMap<QString, QList<Row>> rowsOf;
    for (const Row& row : Tables()) {
        // This has to be asked before the line below, where the index operator creates the entry.
        // The other way round, every name would already be known and the list would stay empty.
        if (!rowsOf.contains(row.panel))
            panels.append(row.panel);
        rowsOf[row.panel].append(row);
    }
    // The table names 30 panels: the style list, two mode controls, ten backgrounds, the pen, ten
    // effects, and six further groups from Color Adjustments to Debug. The count catches a
    // mistyped or lost panel name, and it has to be changed when a panel is added to the table.
    ASSERT_EQ(panels.size(), 30);
    for (const QString& name : panels) {
        SCOPED_TRACE(name.toStdString());
        // The two mode controls are taken straight from their members. Panel() passes over group
        // boxes that sit inside a control, so it would not find them by title.
        QWidget* panel = name == "Comics Mode"    ? dialog->m_ComicsModeControl
                         : name == "Stylize Mode" ? dialog->m_StylizeModeControl
                                                  : Panel(name);
        // An ASSERT ends the whole test, so the panels after a missing one are not checked in that
        // run.
        ASSERT_NE(panel, nullptr);
        // Null for a panel that cannot be closed. This one pointer then decides whether the last
        // column is expected to be "yes" or "no", or "-".
        auto* group = qobject_cast<PresetGroupbox*>(panel);
        // Closed, a group keeps only its always-visible controls.
        if (group)
            group->Disclosure()->SetOpen(false);
        const QList<ParameterControl*> controls = Controls(panel);
        // The reference stays valid through the loop, because the name is already in the map and
        // nothing is added to it any more.
        const QList<Row>& rows = rowsOf[name];
        // Both lists are indexed together below, so their sizes have to agree first; otherwise the
        // loop could read past the end of the controls.
        ASSERT_EQ(controls.size(), rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            ParameterControl* control = controls[i];
            // This trace is added to the one with the panel's name, so a failure below names both.
            // The key alone would not do: PTbs, for instance, occurs in every background panel.
            SCOPED_TRACE(row.key.toStdString());
            EXPECT_EQ(KeyText(control->Key()), row.key);
            // The class name from the meta object includes the namespace and is that of the
            // control's actual class. A cast would also accept a derived class, and this
            // comparison does not.
            EXPECT_EQ(QString(control->metaObject()->className()), "pigmora::" + row.className);
            EXPECT_EQ(Label(control), row.label);
            EXPECT_EQ(ToolTip(control), row.toolTip);
            EXPECT_EQ(Range(control), row.range);
            // isVisibleTo tells whether the control would show if its group did, so it gives the
            // right answer for groups that are hidden at the time, such as the effect groups of
            // media other than the chosen one. With isVisible their controls would all read "no".
            // In the closed pen group STnl gives "yes" and STpw "no".
            if (group)
                EXPECT_EQ(QString(control->isVisibleTo(group) ? "yes" : "no"), row.always);
            else
                EXPECT_EQ(row.always, QString("-"));
        }
        // The group is opened whatever state it had before the check, so the panels that follow
        // are read with this one open.
        if (group)
            group->Disclosure()->SetOpen(true);
    }
}

}  // namespace
}  // namespace pigmora::test
