/*
 * Holds the HSV and Lab colour jitter to double-precision references that draw from a second
 * generator with the same seed. Results are compared byte for byte, so the references must make
 * their draws in the same order and over the same ranges as the tested code. The generator state
 * is compared too, which makes the number of draws part of the checked behaviour. Further tests
 * cover pixels that are not RGB, alpha layouts, a zero amount and hue wrap-around.
 */
#include "imageops/ColorJitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "image/ColorConversion.h"

namespace pigmora {
namespace {

using Pixel8 = Pixel<unsigned char>;

// Stores the values as given: for a premultiplied format the caller passes colours already
// multiplied by alpha, and a is ignored when the format has no alpha.
Pixel8 MakePixel(const PixelFormat& format, int r, int g, int b, int a = 255) {
    Pixel8 p(format);
    p.Color(0) = (unsigned char)r;
    p.Color(1) = (unsigned char)g;
    p.Color(2) = (unsigned char)b;
    if (format.hasAlpha)
        *p.Alpha() = (unsigned char)a;
    return p;
}

double Clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// The variation written out plainly from its definition, for a straight pixel.
void ReferenceHsv(double* x, float amount, RandomGenerator& g) {
    double hsv[3];
    RgbToHsv(x, hsv);
    // The square is taken in float and widened afterwards. Squaring in double would shift the
    // ranges slightly, which the exact comparison could expose.
    const double q = double(amount * amount);
    double h = hsv[0] + g.NextDoubleInRange(-0.15, 0.15) * q;
    // For amounts up to 1 the shift is at most 0.15, so one wrap is enough: 0.98 + 0.1 = 1.08
    // becomes 0.08.
    if (h > 1)
        h -= 1;
    if (h < 0)
        h = std::max(h + 1, 0.0);
    h = std::min(h, 1.0);
    // Fades the saturation change out towards grey: saturation 0 gives k = 0, so grey stays grey,
    // 0.05 gives 0.3, and 0.1 or more gives 0.6. The draw is made even when k is 0, which keeps
    // the count at three.
    const double k = Clamp01(10 * hsv[1]) * 0.6;
    const double s = Clamp01(hsv[1] + k * g.NextDoubleInRange(-0.25 * amount, amount));
    const double v = Clamp01(hsv[2] + g.NextDoubleInRange(-0.2 * q, 0.2 * q));
    const double out[3] = {h, s, v};
    HsvToRgb(out, x);
}

void ReferenceLab(double* x, float amount, RandomGenerator& g) {
    double lab[3];
    RgbToLab(x, lab);
    // At amount 1 the shifts reach 30 for lab[0] and 60 for lab[1]. The result may leave 0..1, so
    // the caller clamps before comparing.
    const double m = double(amount * 100.0f);
    lab[0] += g.NextDoubleInRange(-0.3 * m, 0.3 * m);
    lab[1] += g.NextDoubleInRange(-0.6 * m, 0.6 * m);
    lab[2] += g.NextDoubleInRange(-0.5 * m, 0.6 * m);
    LabToRgb(lab, x);
}

TEST(ColorJitter, MatchesPlainReferenceAndTakesThreeDraws) {
    int checked = 0;
    for (int variant = 0; variant < 2; ++variant) {
        for (float amount : {0.0f, 0.1f, 0.35f, 1.0f}) {
            for (int n = 0; n < 40; ++n) {
                const int r = (n * 67) % 256, gr = (n * 29 + 11) % 256, b = (n * 151) % 256;
                Pixel8 pixel = MakePixel(PixelFormat::RGB(), r, gr, b);
                // One seed, three generators: gen feeds the tested code, ref the reference, and
                // steps merely counts draws.
                RandomGenerator gen(1000 + n), ref(1000 + n), steps(1000 + n);
                double x[3] = {r / 255.0, gr / 255.0, b / 255.0};
                if (variant == 0) {
                    JitterColor(pixel, amount, gen);
                    ReferenceHsv(x, amount, ref);
                } else {
                    JitterColorLab(pixel, amount, gen);
                    ReferenceLab(x, amount, ref);
                }
                ASSERT_EQ(JitterDraws(pixel.format), 3);
                // Advances steps once per reported draw. Equal states then show that the jitter
                // consumed exactly that many, which holds only while NextInt and NextDoubleInRange
                // advance the state equally.
                for (int i = 0; i < JitterDraws(pixel.format); ++i)
                    steps.NextInt(2);
                ASSERT_EQ(gen.State(), steps.State());
                for (int i = 0; i < 3; ++i)
                    ASSERT_EQ(pixel.Color(i), (unsigned char)(Clamp01(x[i]) * 255))
                        << "variant " << variant << " amount " << amount << " n " << n;
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 320);
}

TEST(ColorJitter, NonRgbPixelsAreLeftAloneWithoutDrawing) {
    // The Lab format has three colour channels like RGB, so a check of the channel count alone
    // would not be enough to skip it.
    const PixelFormat formats[] = {PixelFormat(kColorSpaceGray, 1, true),
                                   PixelFormat(kColorSpaceLab, 3, false)};
    for (const PixelFormat& f : formats) {
        Pixel8 pixel(f);
        for (int i = 0; i < f.totalChannels; ++i)
            pixel[i] = (unsigned char)(40 + 50 * i);
        const Pixel8 before = pixel;
        RandomGenerator gen(7);
        const int state = gen.State();
        JitterColor(pixel, 1.0f, gen);
        JitterColorLab(pixel, 1.0f, gen);
        EXPECT_EQ(gen.State(), state);
        EXPECT_EQ(JitterDraws(f), 0);
        for (int i = 0; i < f.totalChannels; ++i)
            EXPECT_EQ(pixel[i], before[i]);
        EXPECT_EQ(pixel.format, before.format);
    }
}

TEST(ColorJitter, AlphaAndPremultiplication) {
    const PixelFormat premul(kColorSpaceRGB, 3, true, 0, 1);
    for (int variant = 0; variant < 2; ++variant) {
        auto jitter = [variant](Pixel8& p, float a, RandomGenerator& g) {
            variant == 0 ? JitterColor(p, a, g) : JitterColorLab(p, a, g);
        };
        // Alpha 0, premultiplied: colour goes back to 0, alpha stays 0, flag stays 0.
        {
            // These colours cannot occur under alpha 0 in premultiplied form; being non-zero, they
            // show that the zeros expected below were really written.
            Pixel8 p = MakePixel(premul, 90, 20, 200, 0);
            RandomGenerator g(3);
            jitter(p, 0.5f, g);
            EXPECT_EQ(p.format.straightAlpha, 0);
            EXPECT_EQ(*p.Alpha(), 0);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(p.Color(i), 0);
        }
        // Half alpha, premultiplied: varied straight, premultiplied again; amount 0 keeps it.
        {
            Pixel8 p = MakePixel(premul, 50, 100, 20, 128);
            RandomGenerator g(3);
            jitter(p, 0.0f, g);
            EXPECT_EQ(p.format.straightAlpha, 0);
            EXPECT_EQ(*p.Alpha(), 128);
            const int want[3] = {50, 100, 20};
            for (int i = 0; i < 3; ++i) {
                // Dividing by alpha and multiplying back may lose one step to truncation but must
                // not gain one.
                EXPECT_LE(p.Color(i), want[i]);
                EXPECT_GE(p.Color(i), want[i] - 1);
            }
        }
        // Straight with alpha, alpha first: varied as is, alpha exact, flag stays 1.
        {
            const PixelFormat straightFirst(kColorSpaceRGB, 3, true, 1, 0);
            // The tiny alpha would show up in the colours if they were scaled by it. q has the
            // same colours without alpha and an equally seeded generator, so both must agree.
            Pixel8 p = MakePixel(straightFirst, 50, 100, 20, 7);
            Pixel8 q = MakePixel(PixelFormat::RGB(), 50, 100, 20);
            RandomGenerator g(11), h(11);
            jitter(p, 0.8f, g);
            jitter(q, 0.8f, h);
            EXPECT_EQ(p.format.straightAlpha, 1);
            EXPECT_EQ(p[0], 7);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(p.Color(i), q.Color(i));
        }
        // No alpha, flag 0: same result as a straight pixel, flag 0 kept.
        {
            Pixel8 p = MakePixel(PixelFormat(kColorSpaceRGB, 3, false, 0, 1), 200, 30, 90);
            Pixel8 q = MakePixel(PixelFormat::RGB(), 200, 30, 90);
            RandomGenerator g(5), h(5);
            jitter(p, 0.6f, g);
            jitter(q, 0.6f, h);
            EXPECT_EQ(p.format.straightAlpha, 0);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(p.Color(i), q.Color(i));
        }
    }
}

TEST(ColorJitter, ZeroAmountGivesTheColourBackThroughTruncation) {
    for (int n = 0; n < 64; ++n) {
        const int c[3] = {(n * 4) % 256, (n * 53 + 7) % 256, 255 - n};
        Pixel8 hsv = MakePixel(PixelFormat::RGB(), c[0], c[1], c[2]);
        Pixel8 lab = hsv;
        // At amount 0 the shifts vanish whatever is drawn, so both calls can share one generator.
        RandomGenerator g(n + 1);
        JitterColor(hsv, 0.0f, g);
        JitterColorLab(lab, 0.0f, g);
        for (int i = 0; i < 3; ++i) {
            EXPECT_LE(c[i] - hsv.Color(i), 1);
            EXPECT_GE(c[i] - hsv.Color(i), 0);
            EXPECT_NEAR(lab.Color(i), c[i], 1);
        }
    }
}

// The first seed whose first hue draw (amount 1) satisfies pred.
template <typename Pred>
int SeedWithHueDraw(Pred pred, double& draw) {
    // The search has no upper limit, so pred must accept a draw that some seed produces. On
    // return, draw holds the accepted value.
    for (int seed = 1;; ++seed) {
        RandomGenerator g(seed);
        draw = g.NextDoubleInRange(-0.15, 0.15);
        if (pred(draw))
            return seed;
    }
}

TEST(ColorJitter, HueWrapsAroundOnce) {
    struct Case {
        double hue;
        bool up;
    } cases[] = {{0.98, true}, {0.02, false}};
    for (const Case& c : cases) {
        double draw = 0;
        const int seed =
            SeedWithHueDraw([&](double d) { return c.up ? d > 0.05 : d < -0.05; }, draw);
        // Full saturation and value keep the hue readable afterwards: at amount 1 they can fall no
        // lower than 0.85 and 0.8. Sixteen-bit channels, with 32768 as full scale, keep truncation
        // small against the tolerance.
        const double hsv[3] = {c.hue, 1.0, 1.0};
        double rgb[3];
        HsvToRgb(hsv, rgb);
        Pixel<unsigned short> p(PixelFormat::RGB());
        for (int i = 0; i < 3; ++i)
            p.Color(i) = (unsigned short)(rgb[i] * 32768);
        RandomGenerator g(seed);
        JitterColor(p, 1.0f, g);
        const double out[3] = {p.Color(0) / 32768.0, p.Color(1) / 32768.0, p.Color(2) / 32768.0};
        double got[3];
        RgbToHsv(out, got);
        const double want = c.hue + draw + (c.up ? -1.0 : 1.0);
        EXPECT_NEAR(got[0], want, 1e-3) << "hue " << c.hue << " draw " << draw;
    }
}

}  // namespace
}  // namespace pigmora
