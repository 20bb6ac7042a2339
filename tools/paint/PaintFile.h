// Renders a picture through the final render, as the application does: one filter object, all
// threads, 8 or 16 bits. The parameters are the filter's defaults, then the setting's values,
// then the medium (when one is named) and the overrides.
#pragma once

#include <QImage>
#include <QString>
#include <memory>

#include "filter/ParameterMap.h"
#include "image/KVImageBuffer.h"

namespace pigmora {

struct PaintRequest {
    ParameterMap setting;     // a whole setting, or empty for the defaults
    ParameterKey medium = 0;  // 0: the setting's own
    int bytesPerChannel = 1;
    ParameterMap overrides;
};

// Every parameter at its default; fills the parameter registry, which reading a setting
// file needs first.
ParameterMap DefaultParameters();

// The painting of a 3-channel buffer of 1 or 2 bytes per channel (16-bit samples 0..32768),
// rendered at the request's depth; null with `error` set when the render fails.
std::shared_ptr<KVImageBuffer> PaintBuffer(const KVImageBuffer& photo, const PaintRequest& request,
                                           QString& error);
// The same for the sheets' pictures; a null image with `error` set on failure.
QImage PaintImage(const QImage& photo, const PaintRequest& request, QString& error);
// An 8-bit RGB picture of a buffer, for the sheets.
QImage ToQImage(const KVImageBuffer& buffer);

}  // namespace pigmora
