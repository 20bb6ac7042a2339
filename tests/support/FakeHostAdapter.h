// A host adapter for tests: one synthetic image (8 or 16 bits, optionally with alpha), an
// optional host mask and selection, its pyramid, and an output image that collects what is
// written. Counts the calls the render code makes.
#pragma once

#include <QMap>
#include <memory>

#include "filter/IHostAdapter.h"
#include "image/ImagePyramid.h"

namespace pigmora::test {

struct FakeImageOptions {
    int width = 64;
    int height = 48;
    int bytesPerChannel = 1;
    bool alpha = false;
    bool mask = false;       // the host supplies a mask (a soft diagonal ramp)
    bool selection = false;  // HasSelection
    int seed = 7;            // of the image's texture
};

class FakeHostAdapter : public IHostAdapter {
    Q_OBJECT

public:
    explicit FakeHostAdapter(const FakeImageOptions& options = {});
    ~FakeHostAdapter() override;

    // The source pixels (bytesPerChannel deep) and the collected output, over GetImageRect().
    const KVImageBuffer& Source() const { return *source_; }
    const KVImageBuffer& Output() const { return *output_; }
    const KVImageBuffer* Mask() const { return mask_.get(); }
    // Builds the 8-bit pyramid and waits (bounded) for it; the pyramid then serves reads.
    bool BuildPyramid();
    int writes = 0;
    int colorConversions = 0;
    bool cancelPick = true;
    // HasHostParameters: the host passed parameters for its images, as a plug-in host does.
    bool hostParameters = false;

    int GetBytesPerChannel() override { return options_.bytesPerChannel; }
    Rect GetDocumentRect() override { return rect_; }
    QString GetCurrentImageName() override { return QStringLiteral("fake.tif"); }
    Rect GetImageRect() override { return rect_; }
    Rect GetFilterRect() override { return rect_; }
    bool HasMask() override { return bool(mask_); }
    KVResult ReadMask(const Rect& rect, KVImageBuffer& dest) override;
    KVResult ReadInputPixels(KVImageBuffer& dest) override;
    KVResult ReadPyramidPixels(Image<unsigned char>& dest, const IntPoint& scaledSize,
                               bool useReducedCopies) override;
    KVResult ReadScaledInputPixels(KVImageBuffer& dest, const IntPoint& scaledSize) override;
    KVResult ReadScaledMask(KVImageBuffer& dest, const IntPoint& scaledSize) override;
    KVResult WriteOutputPixels(const KVImageBuffer& rendered) override;
    PixelFormat GetPixelFormat(const std::shared_ptr<KVImageBuffer>& buffer) override;
    void ConvertColor(int sourceSpace, const short* source, int targetSpace,
                      short* target) override;
    KVResult PickColor(int& space, short* components) override;
    void GetForegroundColor(int& space, short* components) override;
    void GetBackgroundColor(int& space, short* components) override;
    bool CanOutputToNewLayer() override { return false; }
    bool GetSessionFlag() override { return false; }
    void ColorCorrectForDisplay(KVImageBuffer&) override {}
    bool HasMultipleImages() override { return false; }
    int GetImageCount() override { return 1; }
    int GetCurrentImage() override { return 1; }
    bool SetCurrentImage(int imageId, bool) override { return imageId == 1; }
    void SetImageParameters(int imageId, const ParameterMap& parameters) override;
    ParameterMap GetImageParameters(int imageId) override { return parameters_.value(imageId); }
    QString GetImagePath(int) override { return QStringLiteral("fake.tif"); }
    int GetImageSeed(int) override { return 10075; }
    bool IsStandalone() override { return true; }
    bool HasHostParameters() override { return hostParameters; }
    bool HasSelection() override { return options_.selection; }
    std::shared_ptr<KVImageBuffer> LoadImage(int imageId, PixelFormat& format) override;
    QList<int> GetImageIDs() override { return {1}; }
    void RemoveImages(const QList<int>&) override {}
    void AddFiles(const QStringList&) override {}

public slots:
    void onOK() override { emit RenderFiles({1}); }
    void onCancel() override { emit exitApplication(); }
    void onFinishedRendering(int, int) override {}

private:
    FakeImageOptions options_;
    Rect rect_;
    PixelFormat format_;
    std::shared_ptr<KVImageBuffer> source_;
    std::shared_ptr<KVImageBuffer> output_;
    std::shared_ptr<KVImageBuffer> mask_;
    std::unique_ptr<ImagePyramid> pyramid_;
    bool pyramidReady_ = false;
    QMap<int, ParameterMap> parameters_;
};

}  // namespace pigmora::test
