// The host adapter of the server mode: PigmoraStudio started by the host plug-in sees the
// host's document through it. It connects to the plug-in's channel, pumps one plug-in message
// per 100 ms tick on the GUI thread (host description, image, parameters, show and hide the
// window, render, exit, keep-alive), fetches the source and the mask once per image in 500-pixel
// tiles through temporary segments, writes results through its "OutData" segment, converts
// colours and display pixels through the plug-in, and reports progress and asks for abort.
//
// It never waits on a dead or stopped plug-in beyond one link time-out: once no message came
// for more than 3000 ms and the plug-in's process is gone, or a request of a render found it
// gone (at once), it aborts, removes the plug-in's names, tells the user (a box over a shown
// window, else standard error alone) and ends with linkLost(), a failed run. After a keep-alive
// message it ends by itself (status 0) once the given seconds pass without a message. Whatever the
// end, it leaves no name of the link behind. Between posting OK or Cancel and the plug-in's render
// message it sends no request (the plug-in does not serve them then): reads and conversions throw
// RenderAbortException meanwhile. Link failures of the pixel reads leave as
// std::runtime_error; WriteOutputPixels reports them as -1.
#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "filter/IHostAdapter.h"
#include "image/ImagePyramid.h"
#include "ipc/ClientProxy.h"
#include "ipc/SharedBuffer.h"
#include "remotehost/Messages.h"

namespace pigmora {

// What message 3 tells of an image; rectangles kept in wire order.
struct HostImageInfo {
    int imageID = 0;
    std::uint8_t bytesPerChannel = 0;
    bool hasMask = false;
    std::uint8_t hasSelection = 0;
    QString documentName;
    WireRect imageRect, documentRect, filterRect;
    std::uint8_t colorSpace = 0;
    std::uint8_t colorChannels = 0;
    std::uint8_t hasAlpha = 0;

    static HostImageInfo FromMessage(const msgImageInfo& m);
};

constexpr int TransferTileSize = 500;

class RemoteHostAdapter : public IHostAdapter, public ClientProxy, public ProgressAbortDelegate {
    Q_OBJECT

public:
    static constexpr int kPumpIntervalMs = 100;
    static constexpr int kWatchdogMs = 3000;
    static constexpr int kImageSeed = 10075;

    // Throws boost::interprocess::interprocess_exception when the link cannot be built; what
    // was made by then is removed again.
    RemoteHostAdapter(const QString& proxyName, int clientPid);
    ~RemoteHostAdapter() override;

    // How the process ends when the keep-alive time ran out (tests catch it); _exit by default.
    void SetProcessExit(std::function<void(int)> exitProcess) {
        exitProcess_ = std::move(exitProcess);
    }
    // Tests answer the watchdog's box themselves; it is shown window-modal otherwise.
    QString WatchdogText() const;
    // Whether the plug-in was found gone (by the watchdog or by a failed request).
    bool PluginGone() const { return pluginGone; }
    bool HostAborted() const { return hostAborted; }
    const SessionInfo* Session() const { return sessionInfo.get(); }
    const SharedBuffer& OutData() const { return outData; }
    // The largest segment the link can name: its sizes are 32-bit. A result tile of more bytes
    // goes to the plug-in in bands of rows that each fit; tests lower it.
    std::int64_t maximumSegmentBytes = INT32_MAX;
    // Removes every name of the link this process holds or took over (queues and segments).
    void RemoveLinkNames();

    int GetBytesPerChannel() override;
    Rect GetDocumentRect() override;
    QString GetCurrentImageName() override;
    Rect GetImageRect() override;
    Rect GetFilterRect() override;
    bool HasMask() override;
    KVResult ReadMask(const Rect& rect, KVImageBuffer& dest) override;
    KVResult ReadInputPixels(KVImageBuffer& dest) override;
    KVResult ReadPyramidPixels(Image<unsigned char>& dest, const IntPoint& scaledSize,
                               bool usePyramid) override;
    KVResult ReadScaledInputPixels(KVImageBuffer& dest, const IntPoint& scaledSize) override;
    KVResult ReadScaledMask(KVImageBuffer& dest, const IntPoint& scaledSize) override;
    KVResult WriteOutputPixels(const KVImageBuffer& rendered) override;
    PixelFormat GetPixelFormat(const std::shared_ptr<KVImageBuffer>& buffer) override;
    void ConvertColor(int sourceSpace, const short* source, int targetSpace,
                      short* target) override;
    KVResult PickColor(int& space, short* components) override;
    void GetForegroundColor(int& space, short* components) override;
    void GetBackgroundColor(int& space, short* components) override;
    bool CanOutputToNewLayer() override;
    bool GetSessionFlag() override;
    void ColorCorrectForDisplay(KVImageBuffer& image) override;
    void ColorCorrectForDisplay(KVImageBuffer& image, const IntPoint& origin,
                                unsigned char* destination) override;
    bool HasMultipleImages() override { return imageParameters.size() > 1; }
    int GetImageCount() override { return int(imageParameters.size()); }
    int GetCurrentImage() override { return currentImageID; }
    bool SetCurrentImage(int imageId, bool load) override;
    void SetImageParameters(int imageId, const ParameterMap& parameters) override;
    ParameterMap GetImageParameters(int imageId) override;
    QString GetImagePath(int imageId) override;
    int GetImageSeed(int imageId) override { return imageSeeds.value(imageId, 0); }
    bool IsStandalone() override;
    bool HasHostParameters() override;
    bool HasSelection() override;
    std::shared_ptr<KVImageBuffer> LoadImage(int, PixelFormat&) override { return nullptr; }
    QList<int> GetImageIDs() override { return images.keys(); }
    void RemoveImages(const QList<int>& imageIds) override;
    // The plug-in's image is the only image: added paths are ignored.
    void AddFiles(const QStringList&) override {}

    bool IsAborted() override;
    void SetProgress(double fraction) override;
    void SetBatchProgress(double) override {}

    // The blob messages 12 and 10 measure and write: the current image's parameters with the
    // new-layer preference.
    std::vector<char> ParametersForPlugin();

signals:
    // The link ended by a failure (the plug-in gone, a message that could not be sent): the
    // application ends as a failed run.
    void linkLost();

public slots:
    void onOK() override;
    void onCancel() override;
    void onFinishedRendering(int ImageID, int result) override;
    virtual void BuildImagePyramid();
    virtual void DestroyImagePyramid();
    void PyramidCompleted();

private slots:
    void processClientMessage();

private:
    void onSessionInfo(msgBase* m);
    void onImageInfo(msgBase* m);
    void onShowUI(msgBase* m);
    void onHideUI(msgBase* m);
    void onSetParameters(msgBase* m);
    void onGetParameters(msgBase* m);
    void onGetParametersSize(msgBase* m);
    void onRenderFiles(msgBase* m);
    void onKeepAlive(msgBase* m);
    void onGetNewLayerParameters(msgBase* m);
    void onExitApplication(msgBase* m);

    // A post whose failure ends the run instead of escaping into Qt's dispatch.
    template <class Msg>
    void PostOrExit(const Msg& message, const char* what);
    // Throws RenderAbortException while requests are held back (after OK or Cancel).
    void ThrowIfRequestsHeld() const;
    void WatchdogFired();
    // Makes this end remove the queues and parameter segments of a plug-in that died.
    void TakeOverDeadPluginNames();
    void ArmKeepAlive();
    // A parameter segment name the plug-in may hand over: "SetParams"/"GetParams" + its pid
    // + digits.
    bool IsPluginParameterSegment(const std::string& name, const char* prefix) const;
    void SendProgressRequest(double fraction);
    // A request or post failed: when the plug-in is gone, the render stops (IsAborted answers
    // true) and the watchdog's end follows on the GUI thread. Any thread.
    void LinkFailed() override;

    const HostImageInfo* CurrentRecord() const;
    void LoadSource();
    KVResult ReadSourceTiles(KVImageBuffer& buffer, int subsampling);
    void MakeSource8Bit();
    void LoadMask();

    QMap<int, HostImageInfo> images;
    QMap<int, ParameterMap> imageParameters;
    QMap<int, int> imageSeeds;
    int currentImageID = -1;
    std::unique_ptr<SessionInfo> sessionInfo;
    QTimer timer;
    QElapsedTimer watchdogClock;
    QString serverName;
    int clientPid = 0;
    SharedBuffer outData;
    SharedBuffer ccOutBuffer;
    SharedBuffer ccInBuffer;
    std::shared_ptr<KVImageBuffer> maskBuffer, sourceBuffer, sourceBuffer8;
    ImagePyramid pyramid;
    QMutex colorMutex;
    std::optional<std::chrono::steady_clock::time_point> keepAliveDeadline;
    int keepAliveSeconds = 0;
    std::atomic<bool> hostAborted{false};
    std::atomic<bool> pluginGone{false};
    double lastProgress = -1.0;
    // From posting OK or Cancel until the render message: the plug-in serves no request.
    std::atomic<bool> requestsHeld{false};
    bool ended = false;
    std::function<void(int)> exitProcess_;
};

}  // namespace pigmora
