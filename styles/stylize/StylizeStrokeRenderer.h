// The pen strokes of one stylize setup and how a tile draws them. The setup traces, in working
// pixels, the picture's paths (`paths`) and one list per mask layer in use (`pathLists`, with
// `values` sized alike and otherwise unused; no textures, no placed strokes), measures their
// bounds and installs the record complete; afterwards any number of tile tasks draw from it at
// once, each into its own image.
//
// DrawPenStrokes maps the paths to output pixels (image width / (working width x inverse
// scale), narrowed to float), draws each path's Bezier segments as a polyline of widths
// (ceil(path width) samples a segment, the path's very last control point never sampled; a
// 4-point path is the straight line between its ends), the width the narrower side of the
// path's outline (pen width x 0.59999996 + 0.1 times path width times scale) times the pen
// style's profile: tapered from 1 down to 0.75 (1 - amount), wavy
// (sin(u 3.141592654 (9 amount + 1)) + 1) 0.325 + 0.35, fat 1; amount is drawn per path from
// a generator seeded with the settings' seed, for every path in order whether it is drawn or
// not. Each covered pixel gets the pen colour ('STec') over it with alpha
// trunc(clamp(coverage) x max), max 255 or 32768, through the 'over' of Pixel::CompositeOver.
//
// Every pixel's result depends only on the paths that cover it, so two tiles drawing one path
// get the same pixels where they overlap. With bounds (MeasureBounds), paths whose bounds at the
// drawing scale, grown by their half-width and the 1.5 ramp, miss the target are not
// rasterised: the same bytes, less work. T = unsigned char, unsigned short; S = unsigned char,
// the colour type of the common record.
#pragma once

#include <vector>

#include "image/Image.h"
#include "image/Progress.h"
#include "render/StageRunInfo.h"
#include "render/StyleSettings.h"
#include "strokes/PenDrawer.h"
#include "strokes/PolylineRasterizer.h"
#include "strokes/StrokePath.h"
#include "strokes/StrokeRecord.h"
#include "strokes/StrokeRendererRecord.h"
#include "strokes/TextureList.h"
#include "styles/stylize/StylizeSettings.h"

namespace pigmora {

// A path's control points' bounds and its width, in working pixels; x0 > x1 for a path that
// draws nothing (fewer than 4 points).
struct PenPathBounds {
    double x0 = 1.0, y0 = 1.0, x1 = 0.0, y1 = 0.0;
    double width = 0.0;

    static PenPathBounds Of(const StrokePath& path);
    // The output pixels the path can touch at this scale and pen width factor (empty for a
    // path that draws nothing).
    Rect DrawRect(float scale, float widthFactor) const;
};

template <typename T, typename S>
class StylizeStrokeRenderer : public StrokeRendererRecord<TextureList, StrokeRecord> {
public:
    // The drawer of one DrawPenStrokes call: composites the pen colour over the target pixel.
    // `blended` starts as the pen colour with alpha 0, so a pixel left transparent takes the
    // pen colour, never what another pixel drew before it.
    class StylizedDrawer : public PenDrawer<T> {
    public:
        StylizedDrawer(Image<T>& target, const Pixel<T>& penColour);
        void drawPixel(IntPoint pixel, double coverage) override;

        Pixel<T> ink;
        Pixel<T> blended;
        double opacity = 1.0;

    private:
        Pixel<T> current;
    };

    // The reused work lists of one DrawPenStrokes call.
    struct Samples {
        std::vector<double> left, right;
        std::vector<KVRasterize::WidthPoint> points;
    };

    // The bounds of every path of every list, for the tiles to skip what misses them.
    void MeasureBounds();
    std::vector<PenPathBounds> pathBounds;
    std::vector<std::vector<PenPathBounds>> pathListBounds;

    // Draws the paths into target with the pen. bounds, when given, holds PenPathBounds::Of for
    // every path. Abort test and progress every tenth of the list. sink may be null.
    void DrawPenStrokes(const StageRunInfo<T>& info, const StyleSettings& settings,
                        const PenStyle& pen, Image<T>& target, const std::vector<StrokePath>& paths,
                        ProgressUpdateSink* sink,
                        const std::vector<PenPathBounds>* bounds = nullptr) const;
    // One path: its samples at `scale` output pixels per working pixel, rasterised.
    static void DrawPenStroke(StylizedDrawer& drawer, int penStyle, double amount,
                              const StrokePath& path, double spacing, float widthFactor,
                              double scale, Samples& samples);
};

// The pen colour 'STec' in the target's format without alpha (RGB 192, 192, 192 when the text
// cannot be read), each component trunc(clamp(v, 0, 1) x max).
template <typename T>
Pixel<T> PenColour(const ParameterMap& parameters, const PixelFormat& format);

extern template class StylizeStrokeRenderer<unsigned char, unsigned char>;
extern template class StylizeStrokeRenderer<unsigned short, unsigned char>;

}  // namespace pigmora
