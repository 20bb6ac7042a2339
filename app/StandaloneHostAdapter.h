// The host adapter of the stand-alone mode: it serves the filter, the main window, the preview
// and the batch render from image files. It keeps the open files under image IDs handed out
// 0, 1, 2, … in the order they are added and never reused, each with its own parameters and
// a random seed drawn when it is added; one of them is the current image, read whole through
// ImageIO, with an 8-bit display copy (shared with an 8-bit file) and a pyramid of half-size
// levels for zoomed-out previews.
//
// A file that cannot be read when it is made current or loaded is removed from the list
// (announced by FilesRemoved) and reported in a warning box; the current image stays as it
// was. 16-bit images hold 0..32768; an 8-bit source never fills a 16-bit buffer (-1). The
// pixel reads, WriteOutputPixels and ColorCorrectForDisplay without a current image answer
// -1 or do nothing. GUI thread; the tiled scales run on the global pool while the caller
// waits.
#pragma once

#include <QMap>
#include <memory>

#include "app/DisplayColorCorrection.h"
#include "filter/IHostAdapter.h"
#include "image/ImagePyramid.h"

namespace pigmora {

class ImageIO;

struct ImageFileRecord {
    QString path;
    ParameterMap parameters;
    int seed = 0;
};

class StandaloneHostAdapter : public IHostAdapter {
    Q_OBJECT

public:
    StandaloneHostAdapter();
    ~StandaloneHostAdapter() override;

    int GetBytesPerChannel() override;
    Rect GetDocumentRect() override;
    QString GetCurrentImageName() override;
    Rect GetImageRect() override;
    Rect GetFilterRect() override;
    bool HasMask() override { return false; }
    KVResult ReadMask(const Rect& rect, KVImageBuffer& dest) override;
    KVResult ReadInputPixels(KVImageBuffer& dest) override;
    KVResult ReadPyramidPixels(Image<unsigned char>& dest, const IntPoint& scaledSize,
                               bool useReducedCopies) override;
    KVResult ReadScaledInputPixels(KVImageBuffer& dest, const IntPoint& scaledSize) override;
    KVResult ReadScaledMask(KVImageBuffer&, const IntPoint&) override { return KVResult::Success; }
    KVResult WriteOutputPixels(const KVImageBuffer& rendered) override;
    PixelFormat GetPixelFormat(const std::shared_ptr<KVImageBuffer>& buffer) override;
    void ConvertColor(int sourceSpace, const short* source, int targetSpace,
                      short* target) override;
    KVResult PickColor(int& space, short* components) override;
    void GetForegroundColor(int& space, short* components) override;
    void GetBackgroundColor(int& space, short* components) override;
    bool CanOutputToNewLayer() override { return false; }
    bool GetSessionFlag() override { return false; }
    void ColorCorrectForDisplay(KVImageBuffer& preview) override;
    bool HasMultipleImages() override { return records_.size() > 1; }
    int GetImageCount() override { return int(records_.size()); }
    int GetCurrentImage() override { return currentImageId_; }
    bool SetCurrentImage(int imageId, bool interactive) override;
    void SetImageParameters(int imageId, const ParameterMap& parameters) override;
    ParameterMap GetImageParameters(int imageId) override;
    QString GetImagePath(int imageId) override;
    int GetImageSeed(int imageId) override;
    bool IsStandalone() override { return true; }
    bool HasHostParameters() override { return false; }
    bool HasSelection() override { return false; }
    std::shared_ptr<KVImageBuffer> LoadImage(int imageId, PixelFormat& format) override;
    QList<int> GetImageIDs() override { return records_.keys(); }
    void RemoveImages(const QList<int>& imageIds) override;
    void AddFiles(const QStringList& paths) override;

    // The reader of the current file (its profile, its output image), for the batch render
    // and for tests; null before the first image was made current.
    std::shared_ptr<ImageIO> CurrentReader() const { return currentReader_; }
    const ImagePyramid& Pyramid() const { return pyramid_; }
    DisplayColorCorrection& ColorCorrection() { return colorCorrection_; }

public slots:
    void BuildImagePyramid();
    void DestroyImagePyramid();
    void PyramidCompleted();
    void onOK() override;
    void onCancel() override;
    void onFinishedRendering(int ImageID, int result) override;

private:
    void ShowWarning(const QString& text);

    ImagePyramid pyramid_;
    std::shared_ptr<KVImageBuffer> currentImage_;
    std::shared_ptr<Image<unsigned char>> displayImage_;
    std::shared_ptr<ImageIO> currentReader_;
    QMap<int, ImageFileRecord> records_;
    int currentImageId_ = -1;
    int nextImageId_ = 0;
    DisplayColorCorrection colorCorrection_;
};

}  // namespace pigmora
