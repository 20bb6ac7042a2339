/*
 * Scatters seed points over the working rect and turns those it keeps into coloured stroke paths.
 * PlaceWatercolorStrokePaths makes and shuffles the seeds, then passes over them twice in blocks:
 * the first pass asks the density curve and the alpha which points stay, the second traces and
 * colours those. The passes share the keep marks, and the number of kept points before a block
 * tells the second how far to skip its random generators. The number and order of draws per point
 * are therefore part of the result.
 */
#include "styles/watercolor/WatercolorStrokePlacement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "imageops/ColorJitter.h"
#include "strokes/CurvedEdgeStrokes.h"
#include "strokes/SeedPoints.h"
#include "strokes/StrokePlacement.h"

namespace pigmora {

namespace {

constexpr double kInverseSqrt3 = 0.5773502691896258;

bool Inside(const Rect& r, IntPoint p) {
    return r.x0 <= p.x && p.x < r.x1 && r.y0 <= p.y && p.y < r.y1;
}

// floor(v + 0.5) as an int, held to a range every image coordinate lies well inside.
int RoundToInt(double v) {
    // Halves round upwards, -2.5 to -2. The negated test below also catches NaN, whose conversion
    // to int would be undefined.
    const double f = std::floor(v + 0.5);
    if (!(f > -1073741824.0))
        return -1073741824;
    return f < 1073741824.0 ? int(f) : 1073741824;
}

int TruncToInt(double v) {
    if (!(v > -1073741824.0))
        return -1073741824;
    return v < 1073741824.0 ? int(v) : 1073741824;
}

}  // namespace

// Builds a hyperbola with its middle at 1 - F. Coverage 0 gives F = 0.6, a = -2 and b = 6, so
// luminance 0.5 maps to -2 + 6 / 2.5 = 0.4; coverage 1 gives F = 0.95 and maps it to 0.05.
WatercolorDensityCurve::WatercolorDensityCurve(float coverage) {
    const float F = 0.6f + (0.95f - 0.6f) * (coverage * coverage);
    if (std::fabs(0.5f - F) < 1e-5f) {
        identity_ = true;
        return;
    }
    a_ = (1.0f - F) * 0.5f / (0.5f - F);
    b_ = a_ * (a_ - 1.0f);
}

float WatercolorDensityCurve::operator()(float l) const {
    if (identity_)
        return l;
    const float v = a_ + b_ / (1.0f - l - a_);
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

int TraceWatercolorStroke(StrokePath& path, const AnalysisImages& images, float width,
                          IntPoint seedPoint, double length, float colorTolerance,
                          const Pixel<unsigned char>& startColor, float strengthThreshold,
                          RandomGenerator& direction) {
    const Image<unsigned char>& working = *images.working;
    const Rect inner = working.GetRect().Inflated(-1);
    if (inner.IsEmpty())
        return -1;
    path.width = double(width);
    std::vector<DoublePoint> polyline{{double(seedPoint.x), double(seedPoint.y)}};

    // A nearly vertical direction, which the quarter turn below makes a nearly horizontal stroke.
    // It is drawn even when the direction images replace it, because callers skip exactly one draw
    // per stroke.
    DoublePoint d{direction.NextDoubleInRange(-0.1, 0.1), 1.0};
    const IntPoint q = inner.ClampPoint(seedPoint);
    if (*images.strength->ValuePointer(q.x, q.y) > strengthThreshold) {
        const IntPoint bx = images.directionX->GetRect().ReflectPoint(q);
        const IntPoint by = images.directionY->GetRect().ReflectPoint(q);
        d = {double(*images.directionX->ValuePointer(bx.x, bx.y)),
             double(*images.directionY->ValuePointer(by.x, by.y))};
    }
    const DoublePoint u = UnitVector({d.y, -d.x});

    // K is the pixel length of one step. Width 10 and length 30 give K = 3, 10 steps and an
    // interval of 10, so only j = 9 is tested, 27 pixels from the seed.
    const float K = float(length / double(width));
    const DoublePoint step{u.x * double(K), u.y * double(K)};
    const double quotient = length / double(K);
    const int steps =
        quotient > 0.0 && std::isfinite(quotient) ? int(std::min(std::ceil(quotient), 1.0e6)) : 0;
    const int interval = std::max(1, int(std::min(std::floor(double(width)), 1.0e6)));
    // The default tolerance 0.05 gives 12, as 12.75 is cut. Against it stands the root mean square
    // over three channels: a difference of 20 in one channel alone counts as 11.5 and passes, 21
    // counts as 12.1 and ends the run.
    const int limit = int(std::clamp(colorTolerance, 0.0f, 1.0f) * 255.0f);

    const PixelFormat& format = working.format;
    DoublePoint last{double(seedPoint.x), double(seedPoint.y)};
    for (int j = 1; j <= steps; ++j) {
        if ((j + 1) % interval != 0)
            continue;
        const DoublePoint y{last.x + step.x * j, last.y + step.y * j};
        last = y;
        const IntPoint x{RoundToInt(y.x), RoundToInt(y.y)};
        if (!Inside(inner, x))
            break;
        const unsigned char* c = working.PixelPointer(x.x, x.y);
        int d2 = 0;
        for (int k = 0; k < format.colorChannels; ++k) {
            const int diff = int(c[format.ColorIndex(k)]) - int(startColor[format.ColorIndex(k)]);
            d2 += diff * diff;
        }
        if (std::sqrt(double(d2)) * kInverseSqrt3 > double(limit))
            break;
        polyline.push_back(y);
    }
    PolylineToBezierPath(*images.luminance, polyline, double(width), path.points);
    ExtendPolylineEnds(path.points, double(width * 0.5f),
                       working.GetRect().Inflated(CeilToInt(double(width * 0.25f))));
    return 0;
}

void PlaceWatercolorStrokePaths(std::vector<StrokePath>& out, const WatercolorPlacement& p,
                                const AnalysisImages& images, const StyleSettings& settings,
                                ProgressUpdateSink& progress, AbortTester& abort) {
    const Rect& R = settings.workRect;
    if (R.Inflated(-1).IsEmpty())
        return;
    const int seed = settings.seed;
    // Seeds up to half a stroke outside let strokes cover the picture's border as they cover its
    // middle.
    const Rect seedRect = R.Inflated(CeilToInt(double(p.size) * 0.5));
    const WatercolorDensityCurve curve(p.coverage);
    const float w = std::max(p.minimumSize, p.size);
    const double spacing = std::max(0.5, p.spacingFactor * double(w));

    std::vector<DoublePoint> points;
    {
        ProgressRange seedProgress(&progress, 0.0, 0.2);
        GenerateSeedPoints(points, seedRect, spacing, seed, abort, seedProgress);
    }
    const std::size_t count = points.size();
    ShuffleSeedPoints(points.begin(), points.end(), seed);

    const Image<unsigned char>& working = *images.working;
    const PixelFormat& format = working.format;
    // A working image without inner pixels traces no stroke.
    if (working.GetRect().Inflated(-1).IsEmpty()) {
        out.clear();
        progress.Update(1.0);
        return;
    }
    const bool thinned = p.coverage < 1.0f;
    const auto pixelOf = [&](std::size_t i) {
        return R.ReflectPoint(IntPoint{TruncToInt(points[i].x), TruncToInt(points[i].y)});
    };
    // Every point draws its density while thinned; a point that the density and the alpha keep
    // draws its length, its start direction and its colour's jitter, each from a generator of
    // its own: the points before a block and the kept ones among them tell where the four
    // stand at its start. The first pass marks the kept points for the second.
    std::vector<unsigned char> keeps(count, 0);
    // The luminance is scaled by 1/32768, so 16384 reads as 0.5. Thresholds start at 0.5, so a
    // point whose curve value is 0.5 or less always stays: at coverage 0, luminance up to 0.6. The
    // density is drawn before the alpha test, even for points the alpha then drops, because a
    // block skips one draw for each point before it.
    const auto keep = [&](std::size_t i, RandomGenerator& density) {
        const IntPoint A = pixelOf(i);
        const float l = float(*images.luminance->ValuePointer(A.x, A.y)) * 3.0517578125e-05f;
        if (thinned && curve(l) > density.NextFloatInRange(0.5f, 1.0f))
            return false;
        return !(format.hasAlpha && working.PixelPointer(A.x, A.y)[format.AlphaIndex()] < 63);
    };
    const std::uint64_t jitterDraws = std::uint64_t(JitterDraws(format));
    ProgressRange placeProgress(&progress, 0.2, 1.0);
    PlaceInBlocks(
        out, count, abort, placeProgress,
        [&](std::size_t first, std::size_t end) {
            RandomGenerator density(seed);
            if (thinned)
                density.Discard(std::uint64_t(first));
            std::size_t n = 0;
            for (std::size_t i = first; i < end; ++i) {
                // Blocks may run side by side: each writes its own bytes of keeps, which the
                // packed bits of a vector<bool> would not allow.
                keeps[i] = keep(i, density) ? 1 : 0;
                n += keeps[i];
            }
            return n;
        },
        [&](std::size_t first, std::size_t end, std::size_t k, std::vector<StrokePath>& paths) {
            // k counts the kept points before this block. Each of them used one length, one
            // direction and jitterDraws jitter draws; a stroke that drew more or fewer would make
            // the picture depend on where the blocks begin.
            RandomGenerator jitter(seed), lengths(seed), directions(seed);
            lengths.Discard(std::uint64_t(k));
            directions.Discard(std::uint64_t(k));
            jitter.Discard(std::uint64_t(k) * jitterDraws);
            StrokePath path;
            Pixel<unsigned char> color(format);
            for (std::size_t i = first; i < end; ++i) {
                if (!keeps[i])
                    continue;
                // P stays unmirrored, so a stroke may start outside the picture; only its colour
                // comes from the mirrored pixel A.
                const IntPoint P{TruncToInt(points[i].x), TruncToInt(points[i].y)};
                const IntPoint A = R.ReflectPoint(P);
                const unsigned char* c = working.PixelPointer(A.x, A.y);
                for (int ch = 0; ch < format.totalChannels; ++ch)
                    color[ch] = c[ch];
                const double length =
                    double(p.lengthFactor * lengths.NextFloatInRange(0.5f, 1.0f) * w);
                // Traced before the jitter, while color is still the seed pixel's own, which the
                // tolerance is measured from. With a threshold of 0 any positive strength sets the
                // direction.
                TraceWatercolorStroke(path, images, w, P, length, p.colorTolerance, color, 0.0f,
                                      directions);
                JitterColor(color, p.colorVariation, jitter);
                path.width = double(std::max(p.minimumSize, float(path.width)));
                path.color = color;
                AppendStrokePath(paths, path);
            }
        });
    progress.Update(1.0);
}

}  // namespace pigmora
