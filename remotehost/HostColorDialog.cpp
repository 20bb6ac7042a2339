/*
 * Runs a modal colour dialog and reports the choice through its arguments, which must hold at
 * least three components in 0..255; a fourth is left as it was.
 */
#include "remotehost/HostColorDialog.h"

#include <QApplication>
#include <QColorDialog>

#include "image/PixelFormat.h"

namespace pigmora {

KVResult PickColorWithDialog(int& space, short* components) {
    const QColor initial(components[0], components[1], components[2]);
    const QColor chosen = QColorDialog::getColor(initial, QApplication::activeWindow());
    // getColor returns an invalid colour on cancel.
    if (!chosen.isValid())
        return KVResult::Cancelled;
    space = kColorSpaceRGB;
    components[0] = short(chosen.red());
    components[1] = short(chosen.green());
    components[2] = short(chosen.blue());
    return KVResult::Success;
}

}  // namespace pigmora
