// A stand-alone batch for the window tests: N images with IDs 0 .. N-1 that all show the
// fake host's synthetic picture, per-image parameters, a current image, images that fail to
// load (a failed switch or load removes the image and reports FilesRemoved, as the stand-alone
// adapter does), images added later, and counts of loads and switches.
#pragma once

#include <QList>
#include <QSet>
#include <functional>

#include "support/FakeHostAdapter.h"

namespace pigmora::test {

class FakeBatchHost : public FakeHostAdapter {
    Q_OBJECT

public:
    explicit FakeBatchHost(int images, const FakeImageOptions& options = {});

    QSet<int> failing;  // SetCurrentImage and LoadImage fail for these
    bool standalone = true;
    int loads = 0;     // LoadImage calls
    int switches = 0;  // successful SetCurrentImage calls
    QMap<int, int> loadsOf;
    // Runs once, inside the next successful SetCurrentImage: what a host that serves events
    // while it loads (tearing down the old image's pyramid) lets happen then.
    std::function<void()> duringSwitch;

    // Adds images (next free IDs) and announces them; returns their IDs.
    QList<int> AddImages(int count);

    QString GetCurrentImageName() override { return GetImagePath(current_); }
    bool HasMultipleImages() override { return ids_.size() > 1; }
    int GetImageCount() override { return int(ids_.size()); }
    int GetCurrentImage() override { return current_; }
    bool SetCurrentImage(int imageId, bool reportErrors) override;
    void SetImageParameters(int imageId, const ParameterMap& parameters) override;
    ParameterMap GetImageParameters(int imageId) override { return parameters_.value(imageId); }
    QString GetImagePath(int imageId) override;
    int GetImageSeed(int id) override { return 10075 + id; }  // each image its own
    bool IsStandalone() override { return standalone; }
    std::shared_ptr<KVImageBuffer> LoadImage(int imageId, PixelFormat& format) override;
    QList<int> GetImageIDs() override { return ids_; }
    void RemoveImages(const QList<int>& imageIds) override;
    void onOK() override { emit RenderFiles(ids_); }

private:
    QList<int> ids_;
    int current_ = -1;
    int nextId_ = 0;
    QMap<int, ParameterMap> parameters_;
};

}  // namespace pigmora::test
