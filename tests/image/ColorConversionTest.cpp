/*
 * Checks the conversions between RGB and HSV, Lab and CMYK against tables of known values, then
 * checks that HSV and Lab survive a round trip. Hue is a fraction of a full turn and RGB channels
 * run from 0 to 1. Each table loop names its input with a trace and compares through one shared
 * helper. Tolerances follow the data: 1e-12 where the expected values are simple arithmetic, 1e-5
 * for Lab figures given to six decimals, and more for the float overloads.
 */
#include "image/ColorConversion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pigmora {
namespace {

// Uses EXPECT and not ASSERT, so one wrong channel does not hide the others. Failures are reported
// from inside this helper, so callers add a trace to tell which case failed.
void ExpectNear3(const double* actual, const double* expected, double tolerance) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "channel " << i;
}

// Example: hue 0.9 is 5.4 sixths, so sector 5 with fraction 0.4. With saturation 0.5 and value
// 0.8, red is 0.8, green is 0.8 * (1 - 0.5) = 0.4 and blue is 0.8 * (1 - 0.5 * 0.4) = 0.64.
TEST(ColorConversion, HsvToRgbCoversEverySector) {
    struct Case {
        double hsv[3];
        double rgb[3];
    } cases[] = {
        {{0.0, 1.0, 1.0}, {1.0, 0.0, 0.0}},
        {{1.0 / 6, 1.0, 1.0}, {1.0, 1.0, 0.0}},
        {{2.0 / 6, 1.0, 1.0}, {0.0, 1.0, 0.0}},
        {{3.0 / 6, 1.0, 1.0}, {0.0, 1.0, 1.0}},
        {{4.0 / 6, 1.0, 1.0}, {0.0, 0.0, 1.0}},
        {{5.0 / 6, 1.0, 1.0}, {1.0, 0.0, 1.0}},
        {{0.25, 1.0, 1.0}, {0.5, 1.0, 0.0}},
        {{0.9, 0.5, 0.8}, {0.8, 0.4, 0.64}},
        {{0.1, 0.5, 0.8}, {0.8, 0.64, 0.4}},
        {{0.6, 0.25, 0.4}, {0.3, 0.34, 0.4}},
        {{0.7, 0.0, 0.3}, {0.3, 0.3, 0.3}},
        {{0.0, 0.0, 0.6}, {0.6, 0.6, 0.6}},
        // A hue of exactly one is the same as zero.
        {{1.0, 0.5, 0.8}, {0.8, 0.4, 0.4}},
    };
    for (const Case& c : cases) {
        // Starts outside 0..1, so a channel that is left unwritten fails the comparison.
        double rgb[3] = {-1, -1, -1};
        HsvToRgb(c.hsv, rgb);
        SCOPED_TRACE(c.hsv[0]);
        ExpectNear3(rgb, c.rgb, 1e-12);
    }
}

// For a hue below 0 or above 1 the output keeps its old contents, so callers must not read an
// uninitialised array afterwards. The three different starting values expose a write to any
// channel.
TEST(ColorConversion, HsvToRgbWritesNothingOutsideTheCircle) {
    for (double hue : {1.5, 1.0001, -0.2, -1.0 / 6, -3.0}) {
        const double hsv[3] = {hue, 0.5, 0.5};
        double rgb[3] = {7, 8, 9};
        HsvToRgb(hsv, rgb);
        EXPECT_EQ(rgb[0], 7) << hue;
        EXPECT_EQ(rgb[1], 8) << hue;
        EXPECT_EQ(rgb[2], 9) << hue;
    }
}

TEST(ColorConversion, RgbToHsvKnownColours) {
    struct Case {
        double rgb[3];
        double hsv[3];
    } cases[] = {
        {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
        {{0.5, 0.5, 0.5}, {0.0, 0.0, 0.5}},
        {{1.0, 1.0, 1.0}, {0.0, 0.0, 1.0}},
        {{0.0, 0.0, 1.0}, {2.0 / 3, 1.0, 1.0}},
        {{1.0, 0.0, 0.0}, {0.0, 1.0, 1.0}},
        {{0.0, 1.0, 0.0}, {1.0 / 3, 1.0, 1.0}},
        // Red is the maximum but blue beats green: the hue wraps below zero to the top.
        {{1.0, 0.0, 1.0}, {5.0 / 6, 1.0, 1.0}},
        {{0.8, 0.4, 0.64}, {0.9, 0.5, 0.8}},
        // Differences below the threshold count as grey.
        {{0.3, 0.3 + 5e-8, 0.3}, {0.0, 5e-8 / (0.3 + 5e-8), 0.3 + 5e-8}},
    };
    for (const Case& c : cases) {
        double hsv[3];
        RgbToHsv(c.rgb, hsv);
        SCOPED_TRACE(::testing::Message() << c.rgb[0] << " " << c.rgb[1] << " " << c.rgb[2]);
        ExpectNear3(hsv, c.hsv, 1e-12);
    }
}

TEST(ColorConversion, HsvRoundTripsThroughRgb) {
    // Stops at 23/24 because a hue of 1 would come back as 0.
    for (int hi = 0; hi < 24; ++hi) {
        // Saturation 0 is left out because a grey carries no hue to recover.
        for (double s : {0.1, 0.5, 1.0}) {
            for (double v : {0.2, 0.7, 1.0}) {
                const double hsv[3] = {hi / 24.0, s, v};
                double rgb[3], back[3];
                HsvToRgb(hsv, rgb);
                RgbToHsv(rgb, back);
                SCOPED_TRACE(::testing::Message() << hsv[0] << " " << s << " " << v);
                ExpectNear3(back, hsv, 1e-9);
            }
        }
    }
}

TEST(ColorConversion, RgbToLabKnownColours) {
    struct Case {
        double rgb[3];
        double lab[3];
    } cases[] = {
        // The reference white is 1, 1, 1, so white itself is not neutral.
        {{1.0, 1.0, 1.0}, {100.0, -6.035904, 12.406340}},
        {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
        {{1.0, 0.0, 0.0}, {54.291734, 76.179367, 73.067738}},
        {{0.0, 1.0, 0.0}, {87.818128, -83.732177, 87.069767}},
        {{0.0, 0.0, 1.0}, {29.567573, 65.103117, -100.206547}},
        {{0.2, 0.4, 0.6}, {41.520561, -7.511108, -25.264360}},
        // Dark channels: 0.004 is still on the linear part, 0.0045 already on the power curve.
        {{0.004, 0.004, 0.004}, {0.279659, -0.043130, 0.084279}},
        {{0.0045, 0.0045, 0.0045}, {0.909634, -0.140288, 0.274129}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rgb[0] << " " << c.rgb[1] << " " << c.rgb[2]);
        double lab[3];
        RgbToLab(c.rgb, lab);
        ExpectNear3(lab, c.lab, 1e-5);

        const float rgbF[3] = {float(c.rgb[0]), float(c.rgb[1]), float(c.rgb[2])};
        float labF[3];
        RgbToLab(rgbF, labF);
        const double labFD[3] = {labF[0], labF[1], labF[2]};
        // Lab values reach about 100 in size, so single-precision rounding needs a wider absolute
        // tolerance here than for RGB results within 0..1.
        ExpectNear3(labFD, c.lab, 2e-3);
    }
}

// Clamping works on each channel separately: for 50, 128, -128 green is held at 0 and blue at 1,
// while red keeps its computed 0.987173.
TEST(ColorConversion, LabToRgbKnownColours) {
    struct Case {
        double lab[3];
        double rgb[3];
    } cases[] = {
        // Red and blue overshoot and are clamped.
        {{100.0, 0.0, 0.0}, {1.0, 0.987065, 1.0}},
        {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
        // Below L = 8 the lightness maps linearly.
        {{5.0, 0.0, 0.0}, {0.067350, 0.064546, 0.077743}},
        {{50.0, 20.0, -30.0}, {0.514361, 0.415956, 0.732926}},
        {{60.0, -40.0, 50.0}, {0.363906, 0.630141, 0.228693}},
        // Far outside the gamut every channel stays within 0..1.
        {{50.0, 128.0, -128.0}, {0.987173, 0.0, 1.0}},
        {{30.0, -128.0, 127.0}, {0.0, 0.379816, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lab[0] << " " << c.lab[1] << " " << c.lab[2]);
        double rgb[3];
        LabToRgb(c.lab, rgb);
        ExpectNear3(rgb, c.rgb, 1e-5);

        const float labF[3] = {float(c.lab[0]), float(c.lab[1]), float(c.lab[2])};
        float rgbF[3];
        LabToRgb(labF, rgbF);
        const double rgbFD[3] = {rgbF[0], rgbF[1], rgbF[2]};
        ExpectNear3(rgbFD, c.rgb, 1e-4);
    }
}

TEST(ColorConversion, LabRoundTripsForColoursAboveTheDarkSegment) {
    // White belongs here although its Lab value is not neutral: 100, -6.036, 12.406 must return to
    // 1, 1, 1, which holds both directions to the same reference white.
    const double colours[][3] = {{1.0, 1.0, 1.0}, {0.2, 0.4, 0.6},   {0.9, 0.1, 0.3},
                                 {0.5, 0.5, 0.5}, {0.05, 0.7, 0.95}, {0.6, 0.6, 0.05}};
    for (const auto& c : colours) {
        double lab[3], back[3];
        RgbToLab(c, lab);
        LabToRgb(lab, back);
        SCOPED_TRACE(::testing::Message() << c[0] << " " << c[1] << " " << c[2]);
        ExpectNear3(back, c, 1e-5);
    }
}

// Each channel is 1 - limit(ink * (1 - k) + k). For ink 0.5 and black 0.5 that is 1 - 0.75 = 0.25.
// The last row fixes the order: -1 * 0.5 + 0.5 = 0 gives red 1, whereas limiting the ink to 0
// first would give 0.5.
TEST(ColorConversion, CmykToRgb) {
    struct Case {
        double cmyk[4];
        double rgb[3];
    } cases[] = {
        {{0, 0, 0, 0}, {1, 1, 1}},
        {{0, 0, 0, 1}, {0, 0, 0}},
        {{0.3, 0.9, 0.1, 1}, {0, 0, 0}},
        {{1, 0, 0, 0}, {0, 1, 1}},
        {{0, 1, 0, 0}, {1, 0, 1}},
        {{0, 0, 1, 0}, {1, 1, 0}},
        {{0.5, 0.25, 0, 0.5}, {0.25, 0.375, 0.5}},
        // Inks outside 0..1 are limited after the black is added.
        {{1.5, -0.5, 0.5, 0}, {0, 1, 0.5}},
        {{-1.0, 0, 0, 0.5}, {1, 0.5, 0.5}},
    };
    for (const Case& c : cases) {
        double rgb[3];
        CmykToRgb(c.cmyk, rgb);
        SCOPED_TRACE(::testing::Message()
                     << c.cmyk[0] << " " << c.cmyk[1] << " " << c.cmyk[2] << " " << c.cmyk[3]);
        ExpectNear3(rgb, c.rgb, 1e-12);
    }
}

}  // namespace
}  // namespace pigmora
