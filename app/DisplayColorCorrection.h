// Colour management of the preview: converts 8-bit RGB pixels, in place, from the profile
// embedded in the current file (sRGB when it has none) to the display's profile, with the
// perceptual intent. The display profile is the ICC file named by the preference
// "Display Color Profile", or sRGB when none is named or when the preference
// "Force sRGB Default Color Space" (boolean, default false) is set; both are read at the top
// level of the application's QSettings on every call. Alpha and padding bytes are never
// touched. Any failure (a profile that cannot be opened, no transform) leaves the pixels as
// they were and is not reported.
//
// The transform is kept between calls and built again only when the source profile, the
// display profile (its path or its file's time stamp), the preference or the pixel layout
// changes. GUI thread; not shared between threads.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "image/KVImageBuffer.h"

namespace pigmora {

class DisplayColorCorrection {
public:
    static const char* const kForceSrgbKey;       // "Force sRGB Default Color Space"
    static const char* const kDisplayProfileKey;  // "Display Color Profile"

    DisplayColorCorrection() = default;
    ~DisplayColorCorrection();
    DisplayColorCorrection(const DisplayColorCorrection&) = delete;
    DisplayColorCorrection& operator=(const DisplayColorCorrection&) = delete;

    // image: 1 byte per channel, 3 colour channels, optionally a fourth (alpha) channel.
    // profile: the embedded ICC profile's bytes, or empty.
    void Apply(KVImageBuffer& image, const QByteArray& profile);

    // How many transforms were built so far (tests of the cache).
    int TransformBuilds() const { return builds_; }

private:
    void Drop();

    void* transform_ = nullptr;  // cmsHTRANSFORM
    QByteArray sourceProfile_;
    QString displayPath_;
    QDateTime displayStamp_;
    bool forced_ = false;
    int channels_ = 0;
    bool failed_ = false;  // the cached key gave no transform
    bool valid_ = false;
    int builds_ = 0;
};

}  // namespace pigmora
