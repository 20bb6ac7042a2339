// Small fixtures of the impasto tests: brush images, texture lists, strokes and the images a
// tile draws into, at either depth.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "image/Image.h"
#include "image/Pixel.h"
#include "strokes/StrokePath.h"
#include "strokes/StrokeRecord.h"
#include "strokes/TextureList.h"

namespace pigmora::impasto_test {

template <typename T>
constexpr int kMax = sizeof(T) == 1 ? 255 : 32768;

const PixelFormat kBrushFormat(kColorSpaceGray, 1, true, 1, 1);
const PixelFormat kDabFormat(kColorSpaceGray, 2, true, 0, 1);
const PixelFormat kHeightFormat(kColorSpaceGray, 1, true, 0, 1);
const PixelFormat kLayerFormat(kColorSpaceRGB, 3, true, 0, 1);

// A w x h brush image with grey g(x, y) and alpha a(x, y).
template <typename G, typename A>
std::shared_ptr<Image<unsigned char>> Brush(int w, int h, G g, A a) {
    auto image = std::make_shared<Image<unsigned char>>(kBrushFormat, Rect(0, 0, w, h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image->PixelPointer(x, y)[0] = (unsigned char)g(x, y);
            image->PixelPointer(x, y)[1] = (unsigned char)a(x, y);
        }
    }
    return image;
}

inline std::shared_ptr<Image<unsigned char>> UniformBrush(int grey, int alpha) {
    return Brush(
        8, 8, [=](int, int) { return grey; }, [=](int, int) { return alpha; });
}

// A soft round brush with a grey ramp, different for every variant.
inline std::shared_ptr<Image<unsigned char>> SoftBrush(int variant) {
    return Brush(
        16, 16, [=](int x, int y) { return 120 + (x * 7 + y * 3 + variant * 29) % 136; },
        [](int x, int y) {
            const double d = std::hypot(x - 7.5, y - 7.5) / 8.0;
            return d >= 1.0 ? 0 : int(255 * (1.0 - d * d));
        });
}

// Four groups of three kinds as the impasto medium loads them: 1, 3 and 1 brushes in group 0,
// 1, 2 and 1 in the others.
inline std::shared_ptr<TextureList> ImpastoTextures() {
    auto list = std::make_shared<TextureList>(4, 3);
    for (int g = 0; g < 4; ++g) {
        auto group = list->GetBrushTexture(g);
        group->AppendTexture(0, SoftBrush(g));
        for (int k = 0; k < (g == 0 ? 3 : 2); ++k)
            group->AppendTexture(1, SoftBrush(g + 4 + k));
        group->AppendTexture(2, SoftBrush(g + 9));
    }
    return list;
}

inline Pixel<unsigned char> Colour(int r, int g, int b, int a = 255) {
    Pixel<unsigned char> p(PixelFormat(kColorSpaceRGB, 3, true, 1, 1));
    p[0] = (unsigned char)r;
    p[1] = (unsigned char)g;
    p[2] = (unsigned char)b;
    p[3] = (unsigned char)a;
    return p;
}

inline StrokeRecord Dab(float x, float y, float size, float dx, float dy, Pixel<unsigned char> c) {
    StrokeRecord s;
    s.x = x;
    s.y = y;
    s.size = size;
    s.dx = dx;
    s.dy = dy;
    s.color = c;
    return s;
}

// A one-segment path from (x0, y0) to (x1, y1).
inline StrokePath Path(double x0, double y0, double x1, double y1, double width,
                       Pixel<unsigned char> c) {
    StrokePath p;
    p.width = width;
    p.points = {{x0, y0},
                {x0 + (x1 - x0) / 3, y0 + (y1 - y0) / 3},
                {x0 + 2 * (x1 - x0) / 3, y0 + 2 * (y1 - y0) / 3},
                {x1, y1}};
    p.color = c;
    return p;
}

template <typename T>
struct TileImages {
    Image<T> layer;
    Image<unsigned short> height;
    SingleChannelImage<T> paper;

    explicit TileImages(const Rect& padded)
        : layer(kLayerFormat, padded), height(kHeightFormat, padded), paper(padded) {
        layer.Fill(0);
        height.Fill(0);
        paper.Fill(0);
    }
};

// The largest component of an image.
template <typename T>
int MaxComponent(const Image<T>& image) {
    int m = 0;
    const Rect& r = image.GetRect();
    for (int y = r.y0; y < r.y1; ++y) {
        const T* p = image.PixelPointer(r.x0, y);
        for (int i = 0; i < r.Width() * image.format.totalChannels; ++i)
            m = std::max(m, int(p[i]));
    }
    return m;
}

// The largest difference of two images over rect (which lies inside both).
template <typename T>
int MaxDifference(const Image<T>& a, const Image<T>& b, const Rect& rect) {
    int m = 0;
    for (int y = rect.y0; y < rect.y1; ++y) {
        const T* p = a.PixelPointer(rect.x0, y);
        const T* q = b.PixelPointer(rect.x0, y);
        for (int i = 0; i < rect.Width() * a.format.totalChannels; ++i)
            m = std::max(m, std::abs(int(p[i]) - int(q[i])));
    }
    return m;
}

}  // namespace pigmora::impasto_test
