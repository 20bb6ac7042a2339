#include "styles/common/PaintRelief.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "filter/PigmoraParameters.h"
#include "image/ImageImpl.h"

namespace pigmora {
namespace {

std::uint32_t Hash(int x, int y, int c) {
    std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u ^
                      std::uint32_t(c + 1) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

ParameterMap BrightLight() {
    PigmoraFilterDescription description;
    description.InitParameters();
    ParameterMap map;
    description.ResetParameters(map);
    map.insert("Brgh"_key, 100);
    map.insert("Shrp"_key, 30);
    return map;
}

// A tile of the finish with every layer filled: the tile's alpha (when it has one) and the
// paint's coverage over their whole ranges; the paper and the height map smooth on the left
// half (a highlight everywhere) and noisy on the right (surfaces turned from the light, and
// steep ones whose reflection misses the view).
template <typename T>
std::unique_ptr<PaintingTile<T>> MakeTile(StageRunInfo<T>& info, Image<T>& image, int padding) {
    constexpr int kMax = PaintingTile<T>::kMax;
    const Rect r = image.GetRect();
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            for (int c = 0; c < image.format.totalChannels; ++c)
                image.PixelPointer(x, y)[c] = T(Hash(x, y, c) % (kMax + 1));
    auto t = std::make_unique<PaintingTile<T>>("FiOP"_key, &info, image, nullptr, padding);
    const Rect& q = t->padded;
    t->canvas = CanvasPixel<T>(*info.parameters, image.format);
    t->paint = Image<T>(PaintLayerFormat(image.format), q);
    t->height = Image<unsigned short>(PixelFormat(kColorSpaceGray, 1, true, 0, 1), q);
    t->paper = SingleChannelImage<T>(q);
    const int middle = (q.x0 + q.x1) / 2;
    for (int y = q.y0; y < q.y1; ++y) {
        for (int x = q.x0; x < q.x1; ++x) {
            const bool noisy = x >= middle;
            T* p = t->paint.PixelPointer(x, y);
            const int alpha = int(Hash(x, y, 7) % (kMax + 1));
            for (int c = 0; c < 3; ++c)
                p[c] = T(alpha ? Hash(x, y, c) % (alpha + 1) : 0);
            p[3] = T(alpha);
            t->height.PixelPointer(x, y)[0] =
                (unsigned short)(noisy ? Hash(x, y, 8) : 40 * x + 25 * y);
            *t->paper.ValuePointer(x, y) =
                T(noisy ? Hash(x, y, 9) % (kMax + 1) : (3 * x + 2 * y) % (kMax + 1));
        }
    }
    return t;
}

// The finish as each pixel once computed it, with its own power: the rows' shared powers must
// give these bytes.
template <typename T>
void PixelByPixelFinish(PaintingTile<T>& t, float brightening, float heightScale,
                        float paperRelief) {
    const Rect& q = t.padded;
    const auto at = [&](auto value, int x, int y) {
        const IntPoint c = q.ClampPoint(IntPoint{x, y});
        return value(c.x, c.y);
    };
    const auto paper = [&](int x, int y) { return float(*t.paper.ValuePointer(x, y)); };
    const auto height = [&](int x, int y) { return float(t.height.PixelPointer(x, y)[0]); };
    t.Finish(brightening, [&](int x, int y, float o, Pixel<float>& w, Pixel<float>& highlight,
                              Pixel<float>& shadow, const Lighting& lighting) {
        const float gpx = (at(paper, x + 1, y) - at(paper, x - 1, y)) * 0.5f * paperRelief;
        const float gpy = (at(paper, x, y + 1) - at(paper, x, y - 1)) * 0.5f * paperRelief;
        const float ghx = (at(height, x + 1, y) - at(height, x - 1, y)) * 0.5f * heightScale * o;
        const float ghy = (at(height, x, y + 1) - at(height, x, y - 1)) * 0.5f * heightScale * o;
        ApplyReliefShading(w, highlight, shadow, 1.0f, gpx, gpy, gpx * gpx + gpy * gpy, lighting,
                           1.0f);
        ApplyReliefShading(w, highlight, shadow, 1.0f, ghx, ghy, ghx * ghx + ghy * ghy, lighting,
                           0.75f);
    });
}

template <typename T>
void ExpectSameBytes(const Image<T>& a, const Image<T>& b, const char* what) {
    const Rect r = a.GetRect();
    for (int y = r.y0; y < r.y1; ++y) {
        ASSERT_EQ(std::memcmp(a.PixelPointer(r.x0, y), b.PixelPointer(r.x0, y),
                              sizeof(T) * std::size_t(r.Width()) * a.pixelStep),
                  0)
            << what << " row " << y;
    }
}

// Each tile, format and padding: finish(reference, rows) finishes one tile each way, and the
// two must hold the same bytes. A narrow tile with an odd width (reads held to the padded rect,
// a partial group of lanes) and one large enough for its rows to be shared among threads.
template <typename T, typename Finish>
void ForEachTile(std::initializer_list<int> paddings, Finish finish) {
    const ParameterMap parameters = BrightLight();
    DummyAbortTester abort;
    for (const Rect& r : {Rect(3, 5, 40, 28), Rect(0, 0, 300, 230)}) {
        for (const PixelFormat& format : {PixelFormat::RGB(), PixelFormat::RGBA()}) {
            for (const int padding : paddings) {
                SCOPED_TRACE(::testing::Message() << r.Width() << "x" << r.Height() << " alpha "
                                                  << format.hasAlpha << " padding " << padding);
                StageRunInfo<T> info;
                info.imageRect = info.filterRect = info.documentRect = r;
                info.scaledImageRect = info.scaledFilterRect = r;
                info.parameters = &parameters;
                info.abortTester = &abort;
                Image<T> expected(format, r), actual(format, r);
                auto reference = MakeTile(info, expected, padding);
                auto rows = MakeTile(info, actual, padding);
                finish(*reference, *rows);
                ExpectSameBytes(actual, expected, "tile");
                ExpectSameBytes(rows->paint, reference->paint, "paint");
            }
        }
    }
}

template <typename T>
void CompareWithPixelByPixel() {
    ForEachTile<T>({0, 2}, [](PaintingTile<T>& reference, PaintingTile<T>& rows) {
        const float heightScale = sizeof(T) == 1 ? 0.004f : 0.0005f;
        const float paperRelief = sizeof(T) == 1 ? 0.08f : 0.0006f;
        PixelByPixelFinish(reference, 1.2f, heightScale, paperRelief);
        FinishWithPaperAndPaintRelief(rows, 1.2f, heightScale, paperRelief);
    });
}

TEST(PaperAndPaintRelief, RowsGiveThePixelByPixelBytes) {
    CompareWithPixelByPixel<unsigned char>();
    CompareWithPixelByPixel<unsigned short>();
}

// The highlight alone of a float relief over the padded rect, smooth on the left and noisy on
// the right: the rows give the bytes of the per-pixel finish with its reads held to the rect.
template <typename T>
void CompareHighlightWithPixelByPixel() {
    ForEachTile<T>({0, 1}, [](PaintingTile<T>& reference, PaintingTile<T>& rows) {
        const Rect& q = reference.padded;
        SingleChannelImage<float> heights(q);
        for (int y = q.y0; y < q.y1; ++y)
            for (int x = q.x0; x < q.x1; ++x)
                *heights.ValuePointer(x, y) =
                    float(reference.height.PixelPointer(x, y)[0]) * 0.0004f +
                    float(*reference.paper.ValuePointer(x, y)) * 0.001f;
        reference.FinishWithHighlight(1.0f, [&](int x, int y) {
            const IntPoint c = q.ClampPoint(IntPoint{x, y});
            return *heights.ValuePointer(c.x, c.y);
        });
        FinishWithHeightHighlight(rows, 1.0f, heights);
    });
}

TEST(HeightHighlight, RowsGiveThePixelByPixelBytes) {
    CompareHighlightWithPixelByPixel<unsigned char>();
    CompareHighlightWithPixelByPixel<unsigned short>();
}

// The paper's relief alone, read reflected into the padded rect (past the tile's own edge
// without padding): the rows give the bytes of the per-pixel finish.
template <typename T>
void ComparePaperHighlightWithPixelByPixel() {
    ForEachTile<T>({0, 1, 3}, [](PaintingTile<T>& reference, PaintingTile<T>& rows) {
        const float scale = sizeof(T) == 1 ? 0.03f : 0.0002f;
        reference.FinishWithHighlight(1.0, [&](int x, int y) {
            const IntPoint q = reference.padded.ReflectPoint(IntPoint{x, y});
            return float(*reference.paper.ValuePointer(q.x, q.y)) * scale;
        });
        FinishWithPaperHighlightRows(rows, 1.0, scale);
    });
}

TEST(PaperHighlight, RowsGiveThePixelByPixelBytes) {
    ComparePaperHighlightWithPixelByPixel<unsigned char>();
    ComparePaperHighlightWithPixelByPixel<unsigned short>();
}

// A float field one pixel around the tile, smooth on the left and noisy on the right, lit in
// full: the rows give the bytes of each pixel shaded with its own power.
template <typename T>
void CompareFieldShadingWithPixelByPixel() {
    ForEachTile<T>({0, 1}, [](PaintingTile<T>& reference, PaintingTile<T>& rows) {
        const Rect f = reference.tileRect.Inflated(1);
        const int middle = (f.x0 + f.x1) / 2;
        SingleChannelImage<float> field(f);
        for (int y = f.y0; y < f.y1; ++y)
            for (int x = f.x0; x < f.x1; ++x)
                *field.ValuePointer(x, y) = x >= middle ? float(Hash(x, y, 10) % 1000) * 0.01f
                                                        : float(3 * x + 2 * y) * 0.004f;
        reference.Finish(1.1f, [&](int x, int y, float, Pixel<float>& w, Pixel<float>& highlight,
                                   Pixel<float>& shadow, const Lighting& lighting) {
            const float gx = (*field.ValuePointer(x + 1, y) - *field.ValuePointer(x - 1, y)) * 0.5f;
            const float gy = (*field.ValuePointer(x, y + 1) - *field.ValuePointer(x, y - 1)) * 0.5f;
            ApplyReliefShading(w, highlight, shadow, 1.0f, gx, gy, gx * gx + gy * gy, lighting,
                               1.0f);
        });
        FinishWithFieldShading(rows, 1.1f, field);
    });
}

TEST(FieldShading, RowsGiveThePixelByPixelBytes) {
    CompareFieldShadingWithPixelByPixel<unsigned char>();
    CompareFieldShadingWithPixelByPixel<unsigned short>();
}

// The paper lit in full and then the highlight of a level surface over every pixel: the rows
// give the bytes of the two calls at each pixel.
template <typename T>
void ComparePaperShadingWithPixelByPixel() {
    ForEachTile<T>({1, 2}, [](PaintingTile<T>& reference, PaintingTile<T>& rows) {
        const float gain = sizeof(T) == 1 ? 0.05f : 0.0004f;
        const auto at = [&](int x, int y) { return float(*reference.paper.ValuePointer(x, y)); };
        reference.Finish(1.05, [&](int x, int y, float, Pixel<float>& w, Pixel<float>& highlight,
                                   Pixel<float>& shadow, const Lighting& lighting) {
            const float gx = (at(x + 1, y) - at(x - 1, y)) * 0.5f * gain;
            const float gy = (at(x, y + 1) - at(x, y - 1)) * 0.5f * gain;
            ApplyReliefShading(w, highlight, shadow, 1.0f, gx, gy, gx * gx + gy * gy, lighting,
                               1.0f);
            ApplyReliefHighlight(w, highlight, 0.0f, 0.0f, 0.0f, lighting);
        });
        FinishWithPaperShadingAndLevelHighlight(rows, 1.05, gain);
    });
}

TEST(PaperShadingAndLevelHighlight, RowsGiveThePixelByPixelBytes) {
    ComparePaperShadingWithPixelByPixel<unsigned char>();
    ComparePaperShadingWithPixelByPixel<unsigned short>();
}

}  // namespace
}  // namespace pigmora
