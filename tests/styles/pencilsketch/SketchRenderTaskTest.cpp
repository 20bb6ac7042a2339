#include "styles/pencilsketch/SketchRenderTask.h"

#include <gtest/gtest.h>

#include "filter/ParameterMap.h"
#include "image/Pixel.h"

namespace pigmora {
namespace {

TEST(SketchPaperColor, IsTheCanvasLightenedByFifteenPercent) {
    ParameterMap p;
    p.insert("CVct"_key, QStringLiteral("RGB: 128 128 128 "));
    const Pixel<unsigned char> paper8 = SketchPaperColor<unsigned char>(p, PixelFormat::RGB());
    const Pixel<unsigned short> paper16 = SketchPaperColor<unsigned short>(p, PixelFormat::RGBA());
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(paper8.Color(c), 147);
        EXPECT_EQ(paper16.Color(c), int((128.0f / 255 + float((1 - 128.0 / 255) * 0.15)) * 32768));
    }
    EXPECT_EQ(*paper8.Alpha(), 255);
    EXPECT_EQ(*paper16.Alpha(), 32768);
}

// The pencil is laid over the paper with the shared straight 'over': it must give the bytes of
// b = ap (M - at) / M, a = at + b, c = (cp b + ct at) / a, the top itself when opaque and the
// paper when transparent (a result without alpha has no colour to compare).
template <typename T>
void ExpectOverAsDrawn(int step) {
    constexpr int M = sizeof(T) == 1 ? 255 : 32768;
    const PixelFormat f = PixelFormat::RGBA();
    Pixel<T> top(f), paper(f), result(f);
    for (int at = 0; at <= M; at += step)
        for (int ap = 0; ap <= M; ap += step) {
            top[0] = T(M / 3), top[1] = T(M / 7), top[2] = T(M), top[3] = T(at);
            paper[0] = T(M / 2), paper[1] = T(0), paper[2] = T(M - 1), paper[3] = T(ap);
            result.CompositeOver(top, paper);
            const int b = ap * (M - at) / M, a = at + b;
            ASSERT_EQ(result[3], a) << at << " " << ap;
            for (int c = 0; c < 3 && a > 0; ++c) {
                const int expected = at == M   ? top[c]
                                     : at == 0 ? paper[c]
                                               : (paper[c] * b + top[c] * at) / a;
                ASSERT_EQ(result[c], expected) << at << " " << ap << " " << c;
            }
        }
}

TEST(SketchComposite, TheSharedOverGivesThePencilsBytes) {
    ExpectOverAsDrawn<unsigned char>(1);
    ExpectOverAsDrawn<unsigned short>(64);
}

}  // namespace
}  // namespace pigmora
