// The host adapter of the server mode, which serves the host plug-in over the inter-process
// link on the channel it is given, for the plug-in process it is given. The link itself is
// not built yet: the adapter starts, says on standard error that it waits for its link, and
// serves no image. It asks the application to end (exitApplication) when asked to stop, or
// on its own once the plug-in process it watches is gone, so a server start never runs on
// without a plug-in. As progress receiver it reports nothing and is never aborted.
// GUI thread.
#pragma once

#include <QTimer>

#include "filter/IHostAdapter.h"

namespace pigmora {

class RemoteHostAdapter : public IHostAdapter, public ProgressAbortDelegate {
    Q_OBJECT

public:
    RemoteHostAdapter(QString serverName, int clientPid);
    ~RemoteHostAdapter() override;

    const QString& ServerName() const { return serverName_; }
    int ClientPid() const { return clientPid_; }

    // Ends the server mode cleanly: the application is asked to quit.
    void Stop();

    int GetBytesPerChannel() override { return 1; }
    Rect GetDocumentRect() override { return Rect(0, 0, 0, 0); }
    QString GetCurrentImageName() override { return serverName_; }
    Rect GetImageRect() override { return Rect(0, 0, 0, 0); }
    Rect GetFilterRect() override { return Rect(0, 0, 0, 0); }
    bool HasMask() override { return false; }
    KVResult ReadMask(const Rect&, KVImageBuffer&) override { return KVResult::Error; }
    KVResult ReadInputPixels(KVImageBuffer&) override { return KVResult::Error; }
    KVResult ReadPyramidPixels(Image<unsigned char>&, const IntPoint&, bool) override {
        return KVResult::Error;
    }
    KVResult ReadScaledInputPixels(KVImageBuffer&, const IntPoint&) override {
        return KVResult::Error;
    }
    KVResult ReadScaledMask(KVImageBuffer&, const IntPoint&) override { return KVResult::Error; }
    KVResult WriteOutputPixels(const KVImageBuffer&) override { return KVResult::Error; }
    PixelFormat GetPixelFormat(const std::shared_ptr<KVImageBuffer>&) override {
        return PixelFormat::RGB();
    }
    void ConvertColor(int, const short*, int, short*) override {}
    KVResult PickColor(int&, short*) override { return KVResult::Cancelled; }
    void GetForegroundColor(int&, short*) override {}
    void GetBackgroundColor(int&, short*) override {}
    bool CanOutputToNewLayer() override { return false; }
    bool GetSessionFlag() override { return false; }
    void ColorCorrectForDisplay(KVImageBuffer&) override {}
    bool HasMultipleImages() override { return false; }
    int GetImageCount() override { return 0; }
    int GetCurrentImage() override { return -1; }
    bool SetCurrentImage(int, bool) override { return false; }
    void SetImageParameters(int, const ParameterMap&) override {}
    ParameterMap GetImageParameters(int) override { return {}; }
    QString GetImagePath(int) override { return serverName_; }
    int GetImageSeed(int) override { return 10075; }
    bool IsStandalone() override { return false; }
    bool HasHostParameters() override { return false; }
    bool HasSelection() override { return false; }
    std::shared_ptr<KVImageBuffer> LoadImage(int, PixelFormat&) override { return nullptr; }
    QList<int> GetImageIDs() override { return {}; }
    void RemoveImages(const QList<int>&) override {}
    // The plug-in's image is the only image: added paths are ignored.
    void AddFiles(const QStringList&) override {}

    bool IsAborted() override { return false; }
    void SetProgress(double) override {}
    void SetBatchProgress(double) override {}

public slots:
    void onOK() override {}
    void onCancel() override {}
    void onFinishedRendering(int, int) override {}

private:
    void CheckClient();

    QString serverName_;
    int clientPid_ = 0;
    int clientFd_ = -1;  // the plug-in's process descriptor
    QTimer clientWatch_;
};

}  // namespace pigmora
