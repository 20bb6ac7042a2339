/*
 * Checks the conversion of image pixels from their embedded profile to the profile of the display,
 * with sRGB taking the place of either one that is not given. Expected colours come from calling
 * lcms2 directly on the same pixels and are compared byte for byte. The display profile and the
 * switch that forces sRGB are read from QSettings, which outlives a test, so the fixture clears
 * them around each one. The last test counts how often a transform is built.
 */
#include <gtest/gtest.h>
#include <lcms2.h>

#include <QSettings>
#include <QTemporaryDir>
#include <cstring>
#include <vector>

#include "app/DisplayColorCorrection.h"

namespace pigmora {
namespace {

// A profile with wide primaries, so that a conversion to sRGB visibly moves colours.
QByteArray WideGamutProfile() {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {
        {0.7347, 0.2653, 1.0}, {0.1152, 0.8264, 1.0}, {0.1566, 0.0177, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.8);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    // The profile holds its own copy of the curve, so the one object used for all three channels
    // is freed once, here.
    cmsFreeToneCurve(gamma);
    cmsUInt32Number size = 0;
    // Without a buffer the call only reports the size needed; the second call fills the bytes.
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// The same conversion done directly, as the reference.
std::vector<unsigned char> Convert(const QByteArray& source, const QByteArray& display,
                                   const std::vector<unsigned char>& rgb) {
    // An empty array stands for sRGB, which is what the tests mean when they pass {}.
    cmsHPROFILE s = source.isEmpty() ? cmsCreate_sRGBProfile()
                                     : cmsOpenProfileFromMem(source.constData(), source.size());
    cmsHPROFILE d = display.isEmpty() ? cmsCreate_sRGBProfile()
                                      : cmsOpenProfileFromMem(display.constData(), display.size());
    // The intent and the flags influence the resulting bytes, so a change here can break the exact
    // comparisons.
    cmsHTRANSFORM t = cmsCreateTransform(s, TYPE_RGB_8, d, TYPE_RGB_8, INTENT_PERCEPTUAL,
                                         cmsFLAGS_HIGHRESPRECALC);
    std::vector<unsigned char> out(rgb.size());
    // The count is in pixels, not bytes: the 5 × 3 image gives 45 bytes and so 15 pixels.
    cmsDoTransform(t, rgb.data(), out.data(), cmsUInt32Number(rgb.size() / 3));
    cmsDeleteTransform(t);
    cmsCloseProfile(s);
    cmsCloseProfile(d);
    return out;
}

class DisplayColorCorrectionTest : public ::testing::Test {
protected:
    // Cleared beforehand as well, since an interrupted run can leave stored values behind.
    void SetUp() override { ClearPreferences(); }
    void TearDown() override { ClearPreferences(); }
    static void ClearPreferences() {
        QSettings s;
        s.remove(DisplayColorCorrection::kForceSrgbKey);
        s.remove(DisplayColorCorrection::kDisplayProfileKey);
        // Removing a group's name removes the keys below it too, including the one a test stores
        // there.
        s.remove("Group");
    }
    // A 5 × 3 image with padded rows, channels per pixel, a colour ramp and alpha 77.
    static KVImageBuffer Image(int channels) {
        KVImageBuffer b(Rect(0, 0, 5, 3), 1, channels);
        // Fills the padding along with the pixels, so that a write past the end of a row can be
        // noticed.
        std::memset(b.data, 0xAB, std::size_t(b.rowBytes) * 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                unsigned char* p = b.PixelAddress(x, y);
                // Over the image the channels run from 10 to 170, 20 to 200 and 200 down to 80, so
                // nothing wraps around in a byte.
                p[0] = (unsigned char)(40 * x + 10);
                p[1] = (unsigned char)(90 * y + 20);
                p[2] = (unsigned char)(200 - 30 * x);
                if (channels == 4)
                    p[3] = 77;
            }
        return b;
    }
    // Takes three bytes per pixel and skips alpha and padding, so images of either layout can be
    // compared with the packed reference.
    static std::vector<unsigned char> Colors(const KVImageBuffer& b) {
        std::vector<unsigned char> rgb;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                rgb.insert(rgb.end(), b.PixelAddress(x, y), b.PixelAddress(x, y) + 3);
        return rgb;
    }
    // The file is closed before the preference names it, so a reader finds the whole profile. The
    // bytes are returned for use in the reference conversion.
    QByteArray WriteDisplayProfile(const QByteArray& bytes) {
        const QString path = dir_.path() + "/display.icc";
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        QSettings().setValue(DisplayColorCorrection::kDisplayProfileKey, path);
        return bytes;
    }
    QTemporaryDir dir_;
};

TEST_F(DisplayColorCorrectionTest, EmbeddedProfileToSrgbMatchesTheReferenceAndKeepsAlpha) {
    const QByteArray wide = WideGamutProfile();
    DisplayColorCorrection correction;
    KVImageBuffer image = Image(4);
    const std::vector<unsigned char> before = Colors(image);
    correction.Apply(image, wide);
    EXPECT_EQ(Colors(image), Convert(wide, {}, before));
    // Shows that the profile really moves these colours; otherwise pixels left untouched could
    // pass the check above.
    EXPECT_NE(Colors(image), before);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(image.PixelAddress(x, y)[3], 77);
        // Row padding is left alone.
        for (int i = 5 * 4; i < image.rowBytes; ++i)
            EXPECT_EQ(image.PixelAddress(0, y)[i], 0xAB);
    }
}

TEST_F(DisplayColorCorrectionTest, TheDisplayProfileComesFromThePreferencesUnlessSrgbIsForced) {
    const QByteArray display = WriteDisplayProfile(WideGamutProfile());
    DisplayColorCorrection correction;
    KVImageBuffer image = Image(3);
    const std::vector<unsigned char> before = Colors(image);
    correction.Apply(image, {});
    EXPECT_EQ(Colors(image), Convert({}, display, before));

    // The same correction object is used again, so it has to notice a preference that changed
    // between two calls.
    QSettings().setValue(DisplayColorCorrection::kForceSrgbKey, true);
    KVImageBuffer forced = Image(3);
    correction.Apply(forced, {});
    EXPECT_EQ(Colors(forced), Convert({}, {}, before)) << "sRGB to sRGB";

    // A value under a group is not the preference.
    QSettings s;
    // The display profile stays set while the ungrouped switch goes, so a conversion to that
    // profile proves the grouped value was ignored.
    s.remove(DisplayColorCorrection::kForceSrgbKey);
    s.setValue(QString("Group/") + DisplayColorCorrection::kForceSrgbKey, true);
    KVImageBuffer grouped = Image(3);
    correction.Apply(grouped, {});
    EXPECT_EQ(Colors(grouped), Convert({}, display, before));
}

TEST_F(DisplayColorCorrectionTest, AProfileThatCannotBeOpenedLeavesThePixelsAlone) {
    DisplayColorCorrection correction;
    KVImageBuffer image = Image(3);
    const std::vector<unsigned char> before = Colors(image);
    correction.Apply(image, QByteArray("not a profile"));
    EXPECT_EQ(Colors(image), before);
    // Now the source is fine and the display file is missing. The image still holds its first
    // colours, so the same reference serves.
    QSettings().setValue(DisplayColorCorrection::kDisplayProfileKey, dir_.path() + "/missing.icc");
    correction.Apply(image, {});
    EXPECT_EQ(Colors(image), before);
}

TEST_F(DisplayColorCorrectionTest, TheTransformIsBuiltOnceUntilItsInputsChange) {
    const QByteArray wide = WideGamutProfile();
    DisplayColorCorrection correction;
    // Each round has a new buffer, so the single build does not depend on reusing the same image.
    for (int i = 0; i < 3; ++i) {
        KVImageBuffer image = Image(3);
        correction.Apply(image, wide);
    }
    EXPECT_EQ(correction.TransformBuilds(), 1);
    KVImageBuffer image = Image(3);
    correction.Apply(image, {});
    EXPECT_EQ(correction.TransformBuilds(), 2) << "another source profile";
    QSettings().setValue(DisplayColorCorrection::kForceSrgbKey, true);
    correction.Apply(image, {});
    EXPECT_EQ(correction.TransformBuilds(), 3) << "the preference changed";
    KVImageBuffer alpha = Image(4);
    correction.Apply(alpha, {});
    EXPECT_EQ(correction.TransformBuilds(), 4) << "another pixel layout";
    // Nothing changed since the last call, so the count has to stay at 4.
    correction.Apply(alpha, {});
    EXPECT_EQ(correction.TransformBuilds(), 4);
}

}  // namespace
}  // namespace pigmora
