/*
 * Converts an image's rows in place with an lcms2 transform that is kept between calls. Each call
 * first reads the settings and the display file's time stamp and compares them, the layout and the
 * source profile with the cached key; only a difference makes it drop the old transform and build
 * another. A failed build is cached under its key too, so it is not retried for every image.
 */
#include "app/DisplayColorCorrection.h"

#include <lcms2.h>

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include "platform/PreferenceKeys.h"

namespace pigmora {

const char* const DisplayColorCorrection::kForceSrgbKey = prefs::kForceSrgbColorSpace;
const char* const DisplayColorCorrection::kDisplayProfileKey = "Display Color Profile";

DisplayColorCorrection::~DisplayColorCorrection() {
    Drop();
}

// The key fields keep their old values; valid_ being false is what makes the next comparison fail.
void DisplayColorCorrection::Drop() {
    if (transform_)
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
    transform_ = nullptr;
    valid_ = false;
    failed_ = false;
}

void DisplayColorCorrection::Apply(KVImageBuffer& image, const QByteArray& profile) {
    if (image.bytesPerChannel != 1 || (image.channels != 3 && image.channels != 4) ||
        image.rect.IsEmpty() || !image.data)
        return;
    const QSettings settings;
    const bool forced = settings.value(QString::fromLatin1(kForceSrgbKey), false).toBool();
    const QString displayPath =
        forced ? QString() : settings.value(QString::fromLatin1(kDisplayProfileKey)).toString();
    // A missing file gives an invalid time, so a profile that appears at that path later changes
    // the key and is loaded.
    const QDateTime stamp =
        displayPath.isEmpty() ? QDateTime() : QFileInfo(displayPath).lastModified();

    const bool same = valid_ && forced == forced_ && displayPath == displayPath_ &&
                      stamp == displayStamp_ && image.channels == channels_ &&
                      profile == sourceProfile_;
    if (!same) {
        Drop();
        sourceProfile_ = profile;
        displayPath_ = displayPath;
        displayStamp_ = stamp;
        forced_ = forced;
        channels_ = image.channels;
        // Set before the build is tried, so a failing key counts as cached: later calls with it
        // skip the build and return at the failed_ test.
        valid_ = true;
        ++builds_;
        cmsHPROFILE source =
            profile.isEmpty()
                ? cmsCreate_sRGBProfile()
                : cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
        cmsHPROFILE display = nullptr;
        if (displayPath.isEmpty()) {
            display = cmsCreate_sRGBProfile();
        } else {
            QFile file(displayPath);
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = file.readAll();
                display = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
            }
        }
        if (source && display) {
            // An extra channel that the transform neither reads nor writes keeps alpha intact.
            const cmsUInt32Number format = image.channels == 4 ? TYPE_RGBA_8 : TYPE_RGB_8;
            transform_ = cmsCreateTransform(source, format, display, format, INTENT_PERCEPTUAL,
                                            cmsFLAGS_HIGHRESPRECALC);
        }
        // The finished transform no longer needs the profiles, and either may be open although the
        // other failed, so each is closed on its own.
        if (source)
            cmsCloseProfile(source);
        if (display)
            cmsCloseProfile(display);
        failed_ = transform_ == nullptr;
    }
    if (failed_ || !transform_)
        return;
    const int width = image.rect.Width();
    // Row by row, because rows may be padded; y1 is exclusive. Source and destination are the same
    // row, which works as both formats are equal.
    for (int y = image.rect.y0; y < image.rect.y1; ++y) {
        unsigned char* row = image.PixelAddress(image.rect.x0, y);
        cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), row, row, cmsUInt32Number(width));
    }
}

}  // namespace pigmora
