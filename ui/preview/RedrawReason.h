// Why the preview is asked to draw again; shared by the preview view, which reports geometry
// changes, and the filter window's redraw clock, which receives them.
#pragma once

#include <QMetaType>

namespace pigmora {

enum RedrawReason : int {
    kRedrawTimerTick = 1,
    kRedrawGeometryChanged = 2,  // zoom, scroll or resize of the view
    kRedrawViewUpdate = 3,
};

}  // namespace pigmora

Q_DECLARE_METATYPE(pigmora::RedrawReason)
