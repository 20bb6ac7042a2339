// Renders a QImage with a medium at its factory settings (plus the given overrides) through the
// final render, as the application will: one filter object, all threads, 8 or 16 bits.
#pragma once

#include <QImage>
#include <QString>

#include "filter/ParameterMap.h"

namespace pigmora {

struct PaintRequest {
    ParameterKey medium = 0;
    int bytesPerChannel = 1;
    ParameterMap overrides;
};

// The painting, or a null image with `error` set.
QImage PaintImage(const QImage& photo, const PaintRequest& request, QString& error);

}  // namespace pigmora
