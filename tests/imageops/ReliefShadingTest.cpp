/*
 * Checks how light settings turn into a light vector, exponent and intensity, and how that light
 * darkens and brightens pixels of a surface given by its x and y gradients. Settings pass through
 * clamping setters into a Lighting, which the shading calls read together with the gradient and
 * its squared length. Results are held against hand-worked numbers, against a double-precision
 * model of the geometry, and bit for bit against the one-pixel routines where rows, batched powers
 * or four-float compositing take another route. The shading calls write the opacity they used into
 * the alpha of their highlight and shadow arguments, so the tests read it back or plant a marker
 * there to see whether it was touched.
 */
#include "imageops/ReliefShading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imageops/Lighting.h"
#include "imageops/PortableMath.h"

namespace pigmora {
namespace {

Pixel<float> Rgba(float r, float g, float b, float a) {
    Pixel<float> p(PixelFormat::RGBA());
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    return p;
}

// Builds a white light on an RGBA target. Brightness and sharpness go through the setters and are
// limited to 0..100, while the two angles, in degrees, are stored as given, so a test may pass -90
// or 450.
Lighting MakeLight(float brightness, float sharpness, float direction, float inclination) {
    LightSettings settings(Rgba(0, 0, 0, 1));
    settings.SetBrightness(brightness);
    settings.SetSharpness(sharpness);
    settings.direction = direction;
    settings.inclination = inclination;
    settings.SetColor(Rgba(1, 1, 1, 1));
    return Lighting(settings, PixelFormat::RGBA());
}

TEST(LightSettingsTest, ConstructionAndClamps) {
    // The colour argument supplies the channel layout only: its 0.5 components and 0.3 alpha are
    // dropped, and the settings start from black at alpha 1.
    const LightSettings withAlpha(Rgba(0.5f, 0.5f, 0.5f, 0.3f));
    EXPECT_EQ(withAlpha.color.format, PixelFormat::RGBA());
    EXPECT_EQ(withAlpha.color[0] + withAlpha.color[1] + withAlpha.color[2], 0.0f);
    EXPECT_EQ(withAlpha.color[3], 1.0f);
    EXPECT_EQ(
        withAlpha.brightness + withAlpha.sharpness + withAlpha.direction + withAlpha.inclination,
        0.0f);

    struct Case {
        float in, stored;
    };
    // Values outside 0..100 stop at the nearer end, so 150 is stored as 100 and -5 as 0. The two
    // limits themselves and a value between them must come through unchanged.
    for (const Case& c : {Case{150, 100}, Case{-5, 0}, Case{40, 40}, Case{100, 100}, Case{0, 0}}) {
        LightSettings s(Rgba(0, 0, 0, 1));
        s.SetBrightness(c.in);
        s.SetSharpness(c.in);
        EXPECT_EQ(s.brightness, c.stored) << c.in;
        EXPECT_EQ(s.sharpness, c.stored) << c.in;
    }

    LightSettings s(Rgba(0, 0, 0, 1));
    // The alpha of 0 passed here must not reach the settings: SetColor takes over the colour
    // channels and leaves alpha at 1.
    s.SetColor(Rgba(0.1f, 0.2f, 0.3f, 0.0f));
    EXPECT_EQ(s.color[2], 0.3f);
    EXPECT_EQ(s.color[3], 1.0f);  // alpha stays
}

TEST(LightSettingsTest, FromParameters) {
    // Numbers may arrive as integers or as text, and "40" reads as 40. A missing key and text that
    // is no number both read as 0, so neither stops the settings from being built.
    ParameterMap map;
    map.insert("Brgh"_key, 165);  // clamped
    map.insert("Shrp"_key, QString("40"));
    map.insert("Drct"_key, 135);
    map.insert("INcl"_key, QString("steep"));  // not a number: 0
    EXPECT_EQ(GetFloatParameter(map, "Drct"_key), 135.0f);
    EXPECT_EQ(GetFloatParameter(map, "none"_key), 0.0f);
    const LightSettings s = LightSettings::FromParameters(map, Rgba(0.9f, 0.8f, 0.7f, 1));
    EXPECT_EQ(s.brightness, 100.0f);
    EXPECT_EQ(s.sharpness, 40.0f);
    EXPECT_EQ(s.direction, 135.0f);
    EXPECT_EQ(s.inclination, 0.0f);
    EXPECT_EQ(s.color[0], 0.9f);
}

TEST(LightingTest, ExponentFromSharpness) {
    struct Case {
        float sharpness, exponent;
    };
    // The expected values lie on 3 + 200 t / (1 + 8 s), with s the sharpness over 100 and t = 1 -
    // s. At 40 that is 0.6 / 4.2 = 0.142857, giving 31.57; at 50 it is 0.5 / 5 = 0.1, giving 23.
    // The ends are 203 for the broadest highlight and 3 for...
    for (const Case& c : {Case{0, 203}, Case{25, 53}, Case{40, 31.57f}, Case{50, 23}, Case{100, 3},
                          Case{75, 3 + 200 * (0.14062504f / 0.875f - 0.12500004f)}}) {
        EXPECT_NEAR(MakeLight(50, c.sharpness, 0, 45).exponent, c.exponent, 0.01f) << c.sharpness;
    }
}

TEST(LightingTest, LightVectorAndColour) {
    struct Case {
        float direction, inclination, x, y, z;
    };
    // The vector is x = cos(direction) cos(inclination), y = -sin(direction) cos(inclination), z =
    // sin(inclination).
    const float h = std::sqrt(0.5f);
    // The y component is negated, so direction 90 points to -y. For 45 and 45 each horizontal part
    // is 0.7071 * 0.7071 = 0.5, and 450 must wrap to the same vector as 90.
    for (const Case& c : {Case{0, 0, 1, 0, 0}, Case{90, 0, 0, -1, 0}, Case{180, 0, -1, 0, 0},
                          Case{0, 90, 0, 0, 1}, Case{45, 45, 0.5f, -0.5f, h},
                          Case{-90, 30, 0, 0.8660254f, 0.5f}, Case{450, 0, 0, -1, 0}}) {
        const Lighting light = MakeLight(70, 50, c.direction, c.inclination);
        EXPECT_NEAR(light.lightX, c.x, 2e-7) << c.direction << " " << c.inclination;
        EXPECT_NEAR(light.lightY, c.y, 2e-7) << c.direction << " " << c.inclination;
        EXPECT_NEAR(light.lightZ, c.z, 2e-7) << c.direction << " " << c.inclination;
        EXPECT_FLOAT_EQ(light.intensity, 0.7f);
    }

    // Colour positions follow the target format; alpha only when both carry it.
    LightSettings settings(Rgba(0, 0, 0, 1));
    settings.SetColor(Rgba(0.2f, 0.4f, 0.6f, 1));
    // This layout keeps alpha in channel 0 and the colours in 1 to 3, so red has to move from
    // index 0 to index 1.
    const Lighting alphaFirst(settings, PixelFormat(kColorSpaceRGB, 3, true, 1, 0));
    EXPECT_EQ(alphaFirst.color[0], 1.0f);
    EXPECT_EQ(alphaFirst.color[1], 0.2f);
    EXPECT_EQ(alphaFirst.color[3], 0.6f);
    const Lighting opaque(settings, PixelFormat::RGB());
    EXPECT_EQ(opaque.color[2], 0.6f);
    EXPECT_EQ(opaque.color.format.totalChannels, 3);
}

// The shading in double precision, straight from the geometry, for an opaque pixel.
void ReferenceShade(double c[3], double gx, double gy, const Lighting& L, double s,
                    const double highlight[3]) {
    // The surface normal is (-gx, -gy, 1), left unnormalised, so d carries its length as a factor.
    // Only the sign of d matters for the test below; the later steps divide the length out.
    const double d = -gx * L.lightX - gy * L.lightY + L.lightZ;
    auto over = [&](const double* top, double a) {
        for (int i = 0; i < 3; ++i)
            c[i] = c[i] * (1 - a) + a * top[i];
    };
    const double black[3] = {0, 0, 0};
    // A surface turned from the light, or edge-on to it, takes the shadow at full strength s and
    // can have no highlight.
    if (d <= 0) {
        over(black, s);
        return;
    }
    const double n2 = gx * gx + gy * gy + 1;
    over(black, std::clamp((1 - d / std::sqrt(n2)) * s, 0.0, 1.0));
    // This is the z component of the light reflected about the normal, which is its cosine with a
    // viewer straight above. Dividing by n2 removes the squared length that the unnormalised
    // normal brings in twice.
    const double q = 2 * d / n2 - L.lightZ;
    if (q > 0)
        over(highlight, std::clamp(L.intensity * s * std::pow(q, double(L.exponent)), 0.0, 1.0));
}

TEST(ReliefShadingTest, MatchesTheGeometryOfAReferenceLight) {
    const Lighting light = MakeLight(80, 60, 30, 40);
    const double white[3] = {1.0, 0.95, 0.9};
    int lit = 0, highlighted = 0;
    // Steps of 0.25 are exact in binary, so both loops reach 2.0 and visit 17 values each, with
    // the flat surface at 0, 0 among them.
    for (float gy = -2.0f; gy <= 2.0f; gy += 0.25f) {
        for (float gx = -2.0f; gx <= 2.0f; gx += 0.25f) {
            for (float s : {1.0f, 0.75f}) {
                Pixel<float> pixel = Rgba(0.6f, 0.5f, 0.4f, 1.0f);
                // The highlight and shadow are made afresh for each call because shading
                // overwrites their alpha.
                Pixel<float> highlight = Rgba(1.0f, 0.95f, 0.9f, 1.0f);
                Pixel<float> shadow = Rgba(0, 0, 0, 1);
                ApplyReliefShading(pixel, highlight, shadow, 1.0f, gx, gy, gx * gx + gy * gy, light,
                                   s);
                double ref[3] = {0.6f, 0.5f, 0.4f};
                ReferenceShade(ref, gx, gy, light, s, white);
                for (int i = 0; i < 3; ++i)
                    ASSERT_NEAR(pixel[i], ref[i], 2e-5) << gx << "," << gy << " s " << s;
                EXPECT_NEAR(pixel[3], 1.0f, 1e-6);
                lit += ref[0] > 0.0;
                highlighted += highlight[3] > 0.01f;
            }
        }
    }
    EXPECT_GT(lit, 100);
    EXPECT_GT(highlighted, 5);
}

TEST(ReliefShadingTest, EdgeCases) {
    // Flat under a light from straight above: no diffuse shadow, q = 1, highlight intensity*s.
    {
        const Lighting light = MakeLight(60, 50, 0, 90);
        Pixel<float> pixel = Rgba(0.2f, 0.3f, 0.4f, 1);
        Pixel<float> highlight = Rgba(1, 1, 1, 1), shadow = Rgba(0, 0, 0, 1);
        ApplyReliefShading(pixel, highlight, shadow, 1.0f, 0, 0, 0, light, 0.75f);
        EXPECT_EQ(shadow[3], 0.0f);
        // The opacity is 0.6 * 0.75 = 0.45, so red rises from 0.2 to 0.2 + 0.8 * 0.45 = 0.56.
        EXPECT_NEAR(highlight[3], 0.6f * 0.75f, 1e-6);
        EXPECT_NEAR(pixel[0], 0.2f + 0.8f * 0.45f, 1e-6);
        EXPECT_NEAR(pixel[2], 0.4f + 0.6f * 0.45f, 1e-6);
    }
    // Light in the image plane: a flat surface takes the full shadow at strength s.
    {
        const Lighting light = MakeLight(60, 50, 0, 0);
        Pixel<float> pixel = Rgba(0.8f, 0.4f, 0.2f, 1);
        // The alpha of 0.123 is a marker. It survives only if the call returns without working out
        // a highlight, which is how the full-shadow path differs from a highlight of opacity 0.
        Pixel<float> highlight = Rgba(1, 1, 1, 0.123f), shadow = Rgba(0, 0, 0, 1);
        ApplyReliefShading(pixel, highlight, shadow, 1.0f, 0, 0, 0, light, 0.75f);
        EXPECT_EQ(shadow[3], 0.75f);
        EXPECT_EQ(highlight[3], 0.123f);  // never a highlight
        // With d = 0 a quarter of the colour is left: 0.8 * 0.25 = 0.2 and 0.4 * 0.25 = 0.1.
        EXPECT_NEAR(pixel[0], 0.2f, 1e-6);
        EXPECT_NEAR(pixel[1], 0.1f, 1e-6);
    }
    // A slope facing away from a light from +x: shadow only, for both operations.
    {
        const Lighting light = MakeLight(100, 0, 0, 30);
        Pixel<float> pixel = Rgba(0.5f, 0.5f, 0.5f, 1);
        Pixel<float> highlight = Rgba(1, 1, 1, 0.123f), shadow = Rgba(0, 0, 0, 1);
        // Here d = -0.866 + 0.5 = -0.366, so the slope faces away and strength 1 takes the pixel
        // to black.
        ApplyReliefShading(pixel, highlight, shadow, 1.0f, 1.0f, 0, 1.0f, light, 1.0f);
        EXPECT_EQ(pixel[0], 0.0f);
        EXPECT_EQ(highlight[3], 0.123f);
        Pixel<float> other = Rgba(0.5f, 0.5f, 0.5f, 1);
        ApplyReliefHighlight(other, highlight, 1.0f, 0, 1.0f, light);
        EXPECT_EQ(other[0], 0.5f);
        EXPECT_EQ(highlight[3], 0.123f);
    }
    // Brightness 0: the highlight composite runs at alpha 0 and leaves an opaque pixel.
    {
        const Lighting light = MakeLight(0, 50, 0, 90);
        Pixel<float> pixel = Rgba(0.2f, 0.3f, 0.4f, 1);
        Pixel<float> highlight = Rgba(1, 1, 1, 0.5f), shadow = Rgba(0, 0, 0, 1);
        ApplyReliefShading(pixel, highlight, shadow, 1.0f, 0, 0, 0, light, 1.0f);
        // Unlike the marker cases above, the light does reach the viewer here, so the alpha is
        // overwritten with 0.
        EXPECT_EQ(highlight[3], 0.0f);
        EXPECT_EQ(pixel[0], 0.2f);
        EXPECT_EQ(pixel[1], 0.3f);
        EXPECT_EQ(pixel[2], 0.4f);
        EXPECT_EQ(pixel[3], 1.0f);
        // A transparent pixel under a transparent top keeps its colour and alpha 0.
        Pixel<float> clear = Rgba(0.7f, 0.6f, 0.5f, 0);
        // Both alphas are 0, so the combined alpha is 0 too and dividing by it would ruin the
        // colour. The pixel has to come back as it was.
        ApplyReliefHighlight(clear, highlight, 0, 0, 0, light);
        EXPECT_EQ(clear[0], 0.7f);
        EXPECT_EQ(clear[2], 0.5f);
        EXPECT_EQ(clear[3], 0.0f);
    }
}

// A row of opaque pixels shaded in lanes must have the bits of ApplyReliefShading at each
// pixel: slopes turned from the light, reflections that miss the view, diffuse shadows and
// highlights clamped at both ends, coloured shadow and highlight, rows that end in a partial
// group of lanes.
TEST(ReliefShadingTest, OpaqueRowsHaveThePixelsBits) {
    std::vector<float> gx, gy, squared, red, green, blue;
    for (float y = -3.0f; y <= 3.0f; y += 0.37f) {
        for (float x = -3.0f; x <= 3.0f; x += 0.29f) {
            const int i = int(gx.size());
            // Every third x slope and every fifth y slope is scaled down, which mixes nearly flat
            // pixels with steep ones inside a single group of lanes.
            gx.push_back(x * (i % 3 == 0 ? 0.05f : 1.0f));
            gy.push_back(y * (i % 5 == 0 ? 0.02f : 1.0f));
            squared.push_back(gx.back() * gx.back() + gy.back() * gy.back());
            red.push_back(float(i % 17) / 16.0f);
            green.push_back(float(i % 11) / 10.0f);
            blue.push_back(float(i % 7) / 7.0f + 0.01f);
        }
    }
    std::vector<std::pair<VectorLanes, const char*>> lanes = {{VectorLanes::Scalar, "scalar"}};
    if (VectorLanesSupported(VectorLanes::Avx2))
        lanes.push_back({VectorLanes::Avx2, "avx2"});
    const Pixel<float> highlightColor = Rgba(1.0f, 0.9f, 0.6f, 1.0f);
    const Pixel<float> shadowColor = Rgba(0.1f, 0.0f, 0.2f, 1.0f);
    for (const Lighting& light : {MakeLight(100, 0, 30, 40), MakeLight(60, 50, 0, 90),
                                  MakeLight(80, 100, 200, 10), MakeLight(100, 30, 135, 0)}) {
        std::vector<float> power;
        // The row call takes its powers ready made, one per pixel, whereas ApplyReliefShading
        // finds them itself. Both must use the same base and PortablePow for the bits to agree.
        for (std::size_t i = 0; i < gx.size(); ++i)
            power.push_back(
                PortablePow(ReliefHighlightBase(gx[i], gy[i], squared[i], light), light.exponent));
        for (const float strength : {1.0f, 0.75f}) {
            // The grid holds 17 * 21 = 357 pixels, so the lengths are 357 and 354. In groups of
            // eight these leave 5 and 2 pixels over.
            for (const int n : {int(gx.size()), int(gx.size()) - 3}) {
                for (const auto& [kind, name] : lanes) {
                    std::vector<float> r = red, g = green, b = blue;
                    ApplyReliefShadingToOpaqueRow(
                        r.data(), g.data(), b.data(), n,
                        {gx.data(), gy.data(), squared.data(), power.data()}, highlightColor,
                        shadowColor, light, strength, kind);
                    int wrong = 0;
                    // The loop runs over the whole grid even when n is shorter: the last three
                    // pixels must still hold their input, which shows a row call that writes past
                    // n.
                    for (int i = 0; i < int(gx.size()); ++i) {
                        Pixel<float> pixel = Rgba(red[i], green[i], blue[i], 1.0f);
                        Pixel<float> highlight = highlightColor, shadow = shadowColor;
                        if (i < n)
                            ApplyReliefShading(pixel, highlight, shadow, 1.0f, gx[i], gy[i],
                                               squared[i], light, strength);
                        // Comparing bytes is stricter than ==, since it also tells 0 from -0.
                        const bool same = std::memcmp(&pixel[0], &r[i], 4) == 0 &&
                                          std::memcmp(&pixel[1], &g[i], 4) == 0 &&
                                          std::memcmp(&pixel[2], &b[i], 4) == 0;
                        // Every mismatch is counted but only the first three are printed, which
                        // keeps a broad failure readable.
                        if (!same && ++wrong <= 3)
                            ADD_FAILURE() << name << " pixel " << i << " of " << n << ": " << r[i]
                                          << " " << g[i] << " " << b[i] << ", per pixel "
                                          << pixel[0] << " " << pixel[1] << " " << pixel[2];
                    }
                    EXPECT_EQ(wrong, 0) << name << " strength " << strength;
                }
            }
        }
    }
}

TEST(ReliefShadingTest, HighlightOnlyIsUnclampedAndWithoutStrength) {
    const Lighting light = MakeLight(90, 100, 0, 60);  // exponent 3
    ASSERT_NEAR(light.exponent, 3.0f, 1e-4);
    // Here n2 is the squared gradient alone, as the call expects it, so the 1 of the normal's z is
    // added where q is computed.
    const float gx = -0.3f, gy = 0.1f, n2 = gx * gx + gy * gy;
    const float d = -gx * light.lightX - gy * light.lightY + light.lightZ;
    const float q = 2 * d / (n2 + 1) - light.lightZ;
    Pixel<float> pixel = Rgba(0.1f, 0.2f, 0.3f, 0.5f);
    Pixel<float> highlight = Rgba(1, 0, 0, 1);
    ApplyReliefHighlight(pixel, highlight, gx, gy, n2, light);
    // Sharpness 100 gives exponent 3, so the power is a plain cube. With q near 0.981 the opacity
    // a comes to about 0.85.
    const float a = 0.9f * q * q * q;
    EXPECT_NEAR(highlight[3], a, 1e-5);
    // Over a half-transparent pixel: e = (1 - a) 0.5, g = a + e.
    const float e = (1 - a) * 0.5f, g = a + e;
    EXPECT_NEAR(pixel[3], g, 1e-5);
    EXPECT_NEAR(pixel[0], (0.1f * e + a) / g, 1e-5);
    EXPECT_NEAR(pixel[1], 0.2f * e / g, 1e-5);
}

// A row's bases and batched powers, then the highlight pixel by pixel, against the highlight
// worked out whole: lights from several sides and heights, gradients from flat to steep that
// face the light, turn from it or lie where the base is exactly zero.
TEST(ReliefShadingTest, HighlightWithBatchedPowersHasTheBitsOfTheHighlight) {
    std::vector<float> gx, gy;
    for (int j = -40; j <= 40; ++j)
        for (int i = -40; i <= 40; ++i) {
            // Multiplying by the absolute value squares i but keeps its sign, so the slopes crowd
            // around 0 and still reach 20 at either end.
            gx.push_back(0.05f * float(i) * float(std::abs(i)) / 4.0f);
            gy.push_back(0.031f * float(j));
        }
    const int n = int(gx.size());
    int lit = 0;
    for (const Lighting& light : {MakeLight(90, 100, 0, 60), MakeLight(40, 10, 135, 20),
                                  MakeLight(100, 60, 270, 85), MakeLight(70, 0, 45, 0)}) {
        std::vector<float> base(static_cast<std::size_t>(n)), power(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            base[std::size_t(i)] = ReliefHighlightBase(
                gx[std::size_t(i)], gy[std::size_t(i)],
                gx[std::size_t(i)] * gx[std::size_t(i)] + gy[std::size_t(i)] * gy[std::size_t(i)],
                light);
        PortablePowBatch(base.data(), light.exponent, power.data(), n);
        // The two highlights live through the whole loop. A pixel without a highlight leaves the
        // earlier alpha in place, so comparing them after each pixel also shows whether both
        // routes skip the same ones.
        Pixel<float> highlightA = Rgba(1, 0.9f, 0.8f, 1), highlightB = highlightA;
        for (int i = 0; i < n; ++i) {
            const std::size_t k = std::size_t(i);
            Pixel<float> a = Rgba(0.1f, 0.2f + 0.001f * float(i % 500), 0.3f, 0.5f), b = a;
            ApplyReliefHighlight(a, highlightA, gx[k], gy[k], gx[k] * gx[k] + gy[k] * gy[k], light);
            ApplyReliefHighlightWithPower(b, highlightB, base[k], power[k], light);
            ASSERT_EQ(std::memcmp(a.values, b.values, 4 * sizeof(float)), 0) << i;
            ASSERT_EQ(std::memcmp(highlightA.values, highlightB.values, 4 * sizeof(float)), 0) << i;
            lit += base[k] > 0.0f;
        }
    }
    // Across the four lights both outcomes must be common, or the comparison would exercise only
    // one branch.
    EXPECT_GT(lit, 1000);
    EXPECT_LT(lit, 4 * n - 1000);
}

TEST(ReliefShadingTest, PixelsWithoutAlphaAndColoursWithoutAlpha) {
    const Lighting light = MakeLight(50, 50, 0, 90);
    Pixel<float> pixel(PixelFormat::RGB());
    // No alpha channel means plain blending. Overhead light at brightness 50 gives a = 0.5, so 0.2
    // becomes 0.6 and 0.6 becomes 0.8.
    pixel[0] = 0.2f, pixel[1] = 0.4f, pixel[2] = 0.6f;
    Pixel<float> highlight(PixelFormat::RGB());
    highlight.Fill(1.0f);
    Pixel<float> shadow(PixelFormat::RGB());
    shadow.Fill(0.0f);
    ApplyReliefShading(pixel, highlight, shadow, 1.0f, 0, 0, 0, light, 1.0f);
    // c + (top - c) a with a = 0.5.
    EXPECT_NEAR(pixel[0], 0.6f, 1e-6);
    EXPECT_NEAR(pixel[2], 0.8f, 1e-6);
    EXPECT_EQ(highlight.storage[3], 0.0f);  // no alpha to hold the opacity
}

// The finish's pixels (three colours, alpha last) are composited four floats at a time; the
// colours and the alpha must have the bits of the channel loop that other layouts take (alpha
// first here), over opacities and alphas from none to full, tiny values among them.
TEST(ReliefShadingTest, FourFloatCompositeHasTheBitsOfTheChannelLoop) {
    const PixelFormat alphaFirst(kColorSpaceRGB, 3, true, 1, 0);
    const float special[] = {0.0f, 1.0f, 0.5f, 1e-38f, 3e-39f, 0.999999f, 1e-7f};
    std::uint32_t state = 12345u;
    const auto next = [&] {
        // Unsigned arithmetic wraps, so the sequence is the same on each run. The top four bits
        // choose: 0 to 6 take a special value, and 7 to 15 use the upper 24 bits, which a float
        // holds exactly and which then lie from 0.4375 to below 1.
        state = state * 1664525u + 1013904223u;
        const int pick = int(state >> 28);
        return pick < 7 ? special[pick] : float(state >> 8) / float(1u << 24);
    };
    int differing = 0;
    for (int i = 0; i < 20000; ++i) {
        // Braced initialisers run from left to right, so the order of draws is fixed and a failing
        // case can be repeated.
        const float c[3] = {next(), next(), next()}, t[3] = {next(), next(), next()};
        const float alpha = next(), topAlpha = next(), a = next();
        Pixel<float> fast = Rgba(c[0], c[1], c[2], alpha);
        const Pixel<float> fastTop = Rgba(t[0], t[1], t[2], topAlpha);
        Pixel<float> loop(alphaFirst), loopTop(alphaFirst);
        loop[0] = alpha, loopTop[0] = topAlpha;
        for (int k = 0; k < 3; ++k)
            loop[k + 1] = c[k], loopTop[k + 1] = t[k];
        CompositeFloatOver(fast, fastTop, a);
        CompositeFloatOver(loop, loopTop, a);
        const float got[4] = {fast[0], fast[1], fast[2], fast[3]};
        // The alpha-first pixel is put back into colour-then-alpha order so that both sides can be
        // compared in one go.
        const float want[4] = {loop[1], loop[2], loop[3], loop[0]};
        differing += std::memcmp(got, want, sizeof(got)) != 0;
    }
    EXPECT_EQ(differing, 0);
}
}  // namespace
}  // namespace pigmora
