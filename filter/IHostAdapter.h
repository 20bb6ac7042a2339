// The one door between the filter and whatever supplies the images: the image editor behind
// the plug-in link, or the files opened in stand-alone mode. Geometry, source pixels, the
// host's mask and selection, colour services, the image list with per-image parameters, and
// the rendered pixels all pass through it, so nothing else knows which mode it runs in.
//
// Lives on the GUI thread and is called there, except HasSelection, which render tasks call
// from worker threads: it must answer without changing shared state. Pixel and mask
// operations report -1 for an error and -108 for exhausted memory.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "filter/ParameterMap.h"
#include "image/Image.h"
#include "image/KVImageBuffer.h"
#include "image/KVResult.h"
#include "image/PixelFormat.h"
#include "image/Rect.h"

namespace pigmora {

class IHostAdapter : public QObject {
    Q_OBJECT

public:
    explicit IHostAdapter(QObject* parent = nullptr) : QObject(parent) {}
    ~IHostAdapter() override;

    // 1 for an 8-bit current image, 2 for 16-bit.
    virtual int GetBytesPerChannel() = 0;
    // The whole host document; all zero without an image.
    virtual Rect GetDocumentRect() = 0;
    virtual QString GetCurrentImageName() = 0;
    // The current image's bounds in document coordinates.
    virtual Rect GetImageRect() = 0;
    // The area to filter.
    virtual Rect GetFilterRect() = 0;
    virtual bool HasMask() = 0;
    // The buffer's part inside rect filled with the host mask at full resolution.
    virtual KVResult ReadMask(const Rect& rect, KVImageBuffer& dest) = 0;
    // Source pixels of the buffer's rectangle at full resolution (16-bit into an 8-bit buffer
    // is converted).
    virtual KVResult ReadInputPixels(KVImageBuffer& dest) = 0;
    // The source scaled to scaledSize for the destination's rectangle (in scaled coordinates),
    // from the nearest reduced copy when useReducedCopies is set and one exists.
    virtual KVResult ReadPyramidPixels(Image<unsigned char>& dest, const IntPoint& scaledSize,
                                       bool useReducedCopies) = 0;
    virtual KVResult ReadScaledInputPixels(KVImageBuffer& dest, const IntPoint& scaledSize) = 0;
    virtual KVResult ReadScaledMask(KVImageBuffer& dest, const IntPoint& scaledSize) = 0;
    virtual KVResult WriteOutputPixels(const KVImageBuffer& rendered) = 0;
    // The format of the buffer, or of the current image for null.
    virtual PixelFormat GetPixelFormat(const std::shared_ptr<KVImageBuffer>& buffer) = 0;
    virtual void ConvertColor(int sourceSpace, const short* source, int targetSpace,
                              short* target) = 0;
    // 0 with the picked RGB (space 0) on acceptance, 1 when cancelled (colour unchanged).
    virtual KVResult PickColor(int& space, short* components) = 0;
    virtual void GetForegroundColor(int& space, short* components) = 0;
    virtual void GetBackgroundColor(int& space, short* components) = 0;
    virtual bool CanOutputToNewLayer() = 0;
    virtual bool GetSessionFlag() = 0;
    virtual void ColorCorrectForDisplay(KVImageBuffer& preview) = 0;
    // The image shown at `origin` on the screen, converted for display: in place without a
    // destination, else into destination (width x 4 bytes per row, blue, green, red, alpha;
    // opaque where the image has no fourth channel). Adapters that convert only in place
    // convert the image and pack it into destination. A failed conversion leaves destination
    // as the caller filled it.
    virtual void ColorCorrectForDisplay(KVImageBuffer& image, const IntPoint& origin,
                                        unsigned char* destination);
    virtual bool HasMultipleImages() = 0;
    virtual int GetImageCount() = 0;
    virtual int GetCurrentImage() = 0;
    // False (and the image removed) when it cannot be loaded.
    virtual bool SetCurrentImage(int imageId, bool reportErrors) = 0;
    virtual void SetImageParameters(int imageId, const ParameterMap& parameters) = 0;
    virtual ParameterMap GetImageParameters(int imageId) = 0;
    virtual QString GetImagePath(int imageId) = 0;
    virtual int GetImageSeed(int imageId) = 0;
    virtual bool IsStandalone() = 0;
    virtual bool HasHostParameters() = 0;
    virtual bool HasSelection() = 0;
    // The image loaded whole with its format; throws when it cannot be loaded.
    virtual std::shared_ptr<KVImageBuffer> LoadImage(int imageId, PixelFormat& format) = 0;
    virtual QList<int> GetImageIDs() = 0;
    virtual void RemoveImages(const QList<int>& imageIds) = 0;
    virtual void AddFiles(const QStringList& paths) = 0;

signals:
    void exitApplication();
    void RenderFiles(QList<int> imageIds);
    void showUI();
    void hideUI();
    void ImagePyramidDone();
    void currentImageChanged(int imageId);
    void FilesAdded(QList<int> imageIds);
    void FilesRemoved(QList<int> imageIds);

public slots:
    virtual void onOK() = 0;
    virtual void onCancel() = 0;
    virtual void onFinishedRendering(int ImageID, int result) = 0;
};

// An 8-bit image of three or four channels (red, green, blue, alpha) packed for display as
// destination expects it above: width x 4 bytes per row, blue, green, red, alpha.
void PackDisplayPixels(const KVImageBuffer& image, unsigned char* destination);

// Progress and abort of a final render: the stand-alone dialog, the plug-in link, or a
// delegate forwarding to one of them. Called from the GUI thread's render wait loop.
class ProgressAbortDelegate {
public:
    virtual ~ProgressAbortDelegate();
    // Once true, stays true for this delegate.
    virtual bool IsAborted() = 0;
    virtual void SetProgress(double fraction) = 0;
    virtual void SetBatchProgress(double fraction) = 0;
};

}  // namespace pigmora
