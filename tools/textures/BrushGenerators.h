// The brush image generators. A brush is two planes of 0..1 values over a w x h image whose
// x axis runs along the stroke: grey and alpha, as the media read them. Alpha is the
// coverage a texel lays down; grey is the colour strength the paint media mix in, and the
// paint height for the media with relief (Oil Paint, Impasto, Pastel, Pointillism). Ink only
// reads alpha; the comics screens only read grey (255 paper, 0 ink) and must tile.
#pragma once

#include <cstdint>

#include "TextureMath.h"

namespace pigmora::textures {

struct BrushRequest {
    int w;
    int h;
    int group;    // 0..3, the medium's brush style
    int kind;     // the file name's two digits after the hyphen (the Pointillism files have
    int variant;  // only one, which is the variant)
    std::uint64_t seed;
};

struct Brush {
    Field grey;
    Field alpha;
};

using BrushGenerator = Brush (*)(const BrushRequest&);

// A brush made texel by texel: texel(u, v, grey, alpha) with u = 0..1 along the stroke and
// v = -1..1 across it, at the texel centres; both planes are held to 0..1.
template <typename F>
Brush MakeBrush(const BrushRequest& s, F texel) {
    Brush b{Field(s.w, s.h), Field(s.w, s.h)};
    for (int y = 0; y < s.h; ++y) {
        const double v = 2.0 * (y + 0.5) / s.h - 1.0;
        for (int x = 0; x < s.w; ++x) {
            double g = 0.0;
            double a = 0.0;
            texel((x + 0.5) / s.w, v, g, a);
            b.grey.at(x, y) = Clamp01(g);
            b.alpha.at(x, y) = Clamp01(a);
        }
    }
    return b;
}

// Oil Paint: dabs (even variants compact, odd ones for elongated strokes) and edge strokes.
Brush PaintDab(const BrushRequest& s);
Brush PaintEdge(const BrushRequest& s);
// Impasto: placed dabs, stroke paths and edge paths; grey is the paint's height.
Brush ImpastoDab(const BrushRequest& s);
Brush ImpastoStroke(const BrushRequest& s);
Brush ImpastoEdge(const BrushRequest& s);
// Pastel: chalk marks whose alpha is broken by the paper's tooth.
Brush PastelDab(const BrushRequest& s);
Brush PastelEdge(const BrushRequest& s);
// Pointillism: oval dabs.
Brush PointillismDab(const BrushRequest& s);
// Pencil Sketch and Color Pencil: graphite and coloured lead lines.
Brush PencilLine(const BrushRequest& s);
Brush PencilEdge(const BrushRequest& s);
Brush ColorPencilLine(const BrushRequest& s);
Brush ColorPencilEdge(const BrushRequest& s);
// Pen and Ink: hatching strokes (lines or stipple by group) and contour lines.
Brush InkHatch(const BrushRequest& s);
Brush InkContour(const BrushRequest& s);
// Watercolor: washes with a darker (stronger) rim.
Brush WatercolorStroke(const BrushRequest& s);
Brush WatercolorEdge(const BrushRequest& s);
// Comics shading screens: square, seamless, kind 0 for the darker layer, kind 1 the lighter.
Brush ComicsScreen(const BrushRequest& s);

}  // namespace pigmora::textures
