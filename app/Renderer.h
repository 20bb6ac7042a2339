// The final, full-resolution render of a list of images, on a fresh filter object so that the
// window's pipelines and caches are left alone. RenderFiles has the delegate load each image,
// scales it down to the delegate's maximum output size (or up, when the delegate asks),
// renders it into a buffer of its own and hands the result back to be saved;
// RenderFilesToHost renders through the host adapter,
// which supplies the source and receives the result. Both stop after an image whose render
// was cancelled, show the collected errors once through the delegate and return the result
// of the last rendered image (-1 when none was rendered).
//
// Every failure of an image is one line of the report: a load or save failure (from the
// delegate), a render that failed (-1) or ran out of memory (-108), and an allocation failure
// of the loop's own buffers; the loop then goes on with the next image. GUI thread: the final
// render processes events while it waits, which keeps a progress dialog working.
#pragma once

#include <QList>
#include <QObject>

#include "image/KVResult.h"

namespace pigmora {

class RenderDelegate;

class Renderer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    KVResult RenderFiles(RenderDelegate* delegate, QList<int> imageIds);
    KVResult RenderFilesToHost(RenderDelegate* delegate, QList<int> imageIds);
};

}  // namespace pigmora
