/*
 * Keeps one end of a message link to a host plug-in alive and turns its messages into work for the
 * filter. A timer tick on the GUI thread takes at most one message, the handler registered for its
 * number stores state, answers or emits a signal, and the tick then decides whether the link still
 * lives. Parameters travel through shared memory segments that the plug-in names, with the
 * messages carrying just the names and results. The flags hostAborted, pluginGone and requestsHeld
 * are atomic because render threads read them too, while ended belongs to the tick. Names must be
 * taken over from a dead plug-in before they are removed.
 */
#include "remotehost/RemoteHostAdapter.h"

#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <cstdio>
#include <cstring>

#include "filter/GeneralFilter.h"
#include "filter/ParameterRegistry.h"
#include "image/RenderException.h"
#include "ipc/SharedMemoryNames.h"
#include "platform/AppFolders.h"
#include "platform/PreferenceKeys.h"
#include "remotehost/ParameterBlob.h"

namespace pigmora {

namespace {

// This is a starting size, 2 MiB: WriteOutputPixels enlarges the segment when a band of the result
// needs more.
constexpr std::int32_t kOutDataBytes = 2097152;
constexpr std::int32_t kColorCorrectBytes = 3145728;
constexpr std::size_t kMaxNameUnits = 256;

void Report(const char* what, const char* detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail);
    std::fflush(stderr);
}

// The field is 32 bytes, padded with zeros: a text of 4 bytes leaves 28 zeros. A text of 32 bytes
// or more fills the field and leaves no closing zero, so a reader has to stop at the field's end.
void CopyText8(const QString& text, char* field) {
    const QByteArray bytes = text.toLocal8Bit();
    std::memset(field, 0, 32);
    std::memcpy(field, bytes.constData(), std::min<std::size_t>(std::size_t(bytes.size()), 32));
}

}  // namespace

HostImageInfo HostImageInfo::FromMessage(const msgImageInfo& m) {
    HostImageInfo info;
    info.imageID = m.imageID;
    info.bytesPerChannel = m.bytesPerChannel;
    info.hasMask = m.hasMask != 0;
    info.hasSelection = m.hasSelection;
    char16_t units[kMaxNameUnits];
    std::size_t n = 0;
    // Ends at the first zero unit or after 256 units, so a name that fills the field needs no
    // terminator and n is its length either way. The units are copied bytewise because the wire
    // field need not be aligned for char16_t.
    for (; n < kMaxNameUnits; ++n) {
        std::memcpy(&units[n], m.documentName + 2 * n, 2);
        if (units[n] == 0)
            break;
    }
    info.documentName = QString::fromUtf16(units, qsizetype(n));
    info.imageRect = m.imageRect;
    info.documentRect = m.documentRect;
    info.filterRect = m.filterRect;
    info.colorSpace = m.colorSpace;
    info.colorChannels = m.colorChannels;
    info.hasAlpha = m.hasAlpha;
    return info;
}

RemoteHostAdapter::RemoteHostAdapter(const QString& proxyName, int clientPid_)
    : IHostAdapter(nullptr),
      ClientProxy(proxyName.toStdString(), clientPid_),
      serverName(proxyName),
      clientPid(clientPid_),
      outData("OutData", proxyName.toStdString(), kOutDataBytes),
      ccOutBuffer("CCOutBuffer", proxyName.toStdString(), kColorCorrectBytes),
      ccInBuffer("CCInBuffer", proxyName.toStdString(), kColorCorrectBytes),
      exitProcess_([](int status) { ::_exit(status); }) {
    connect(&pyramid, &ImagePyramid::PyramidCompleted, this, &RemoteHostAdapter::PyramidCompleted);
    // Wraps a member function in a callable that holds this, the form registerHandler takes here.
    const auto bind = [this](void (RemoteHostAdapter::*handler)(msgBase*)) {
        return [this, handler](msgBase* m) { (this->*handler)(m); };
    };
    registerHandler(kMsgSessionInfo, bind(&RemoteHostAdapter::onSessionInfo));
    registerHandler(kMsgShowUI, bind(&RemoteHostAdapter::onShowUI));
    registerHandler(kMsgHideUI, bind(&RemoteHostAdapter::onHideUI));
    registerHandler(kMsgExitApplication, bind(&RemoteHostAdapter::onExitApplication));
    registerHandler(kMsgKeepAlive, bind(&RemoteHostAdapter::onKeepAlive));
    registerHandler(kMsgImageInfo, bind(&RemoteHostAdapter::onImageInfo));
    registerHandler(kMsgRenderFiles, bind(&RemoteHostAdapter::onRenderFiles));
    registerHandler(kMsgSetParameters, bind(&RemoteHostAdapter::onSetParameters));
    registerHandler(kMsgGetParameters, bind(&RemoteHostAdapter::onGetParameters));
    registerHandler(kMsgGetParametersSize, bind(&RemoteHostAdapter::onGetParametersSize));
    registerHandler(kMsgGetNewLayerParameters, bind(&RemoteHostAdapter::onGetNewLayerParameters));
    // Ticks come from the event loop, so no message is handled before the constructor has returned
    // with every handler registered.
    connect(&timer, &QTimer::timeout, this, &RemoteHostAdapter::processClientMessage);
    timer.start(kPumpIntervalMs);
    // A QElapsedTimer must be started before elapsed() means anything, and the first tick may
    // already ask it.
    watchdogClock.start();
    std::fprintf(stderr, "Server mode: channel '%s', process %d.\n",
                 serverName.toLocal8Bit().constData(), int(::getpid()));
    std::fflush(stderr);
}

RemoteHostAdapter::~RemoteHostAdapter() {
    timer.stop();
    pyramid.CancelAndWait();
    // However this process ends, a plug-in that died can no longer remove its names.
    if (!ended && !isRemoteProcessRunning())
        TakeOverDeadPluginNames();
}

// Setting owner on the incoming link is what lets RemoveLinkNames delete those queues; without it
// they are left to the plug-in.
void RemoteHostAdapter::TakeOverDeadPluginNames() {
    if (incoming)
        incoming->owner = true;
    // For process 4321 the names are SetParams43210 and GetParams43210.
    const std::string pid = std::to_string(clientPid);
    RemoveSegmentName("SetParams" + pid + "0");
    RemoveSegmentName("GetParams" + pid + "0");
}

// The outgoing queues and the three buffers go in any case, the incoming queues only when this end
// owns them. Call TakeOverDeadPluginNames first when the plug-in has died.
void RemoteHostAdapter::RemoveLinkNames() {
    if (outgoing) {
        KV_message_queue::remove(outgoing->requestQueueName());
        KV_message_queue::remove(outgoing->responseQueueName());
    }
    if (incoming && incoming->owner) {
        KV_message_queue::remove(incoming->requestQueueName());
        KV_message_queue::remove(incoming->responseQueueName());
    }
    for (const SharedBuffer* buffer : {&outData, &ccOutBuffer, &ccInBuffer})
        RemoveSegmentName(buffer->name);
}

QString RemoteHostAdapter::WatchdogText() const {
    return tr("An unexpected error has occurred.  The filter will now exit.");
}

// One tick: take a message, or else test the keep-alive deadline and then the watchdog. Both tests
// are reached only when no message was waiting, so a busy link is never ended by them.
void RemoteHostAdapter::processClientMessage() {
    if (ended)
        return;
    // LinkFailed may have set this from another thread; whichever comes first, this tick or its
    // queued call, ends the run.
    if (pluginGone) {
        WatchdogFired();
        return;
    }
    bool handled = false;
    try {
        handled = processIncomingRequest();
    } catch (const std::exception& e) {
        // The message was taken; the plug-in's request, if it was one, fails on its side.
        handled = true;
        Report("Plug-in message failed", e.what());
    }
    if (handled) {
        // A message that threw also counts as a sign of life, so the clock restarts and the
        // deadline moves for it as well.
        watchdogClock.restart();
        ArmKeepAlive();
        return;
    }
    if (keepAliveDeadline && std::chrono::steady_clock::now() > *keepAliveDeadline) {
        ended = true;
        timer.stop();
        // The names have to go before the exit call, as _exit runs no destructors that could
        // remove them later.
        RemoveLinkNames();
        exitProcess_(0);
        return;
    }
    if (watchdogClock.elapsed() <= kWatchdogMs)
        return;
    // Silence alone is no failure. A plug-in that is still running gets another 3000 ms, which
    // also limits the process check to about one in 30 idle ticks.
    if (isRemoteProcessRunning()) {
        watchdogClock.restart();
        return;
    }
    WatchdogFired();
}

// Each handled message moves the deadline: with 30 seconds set, it is 30 seconds after the latest
// one. Zero or a negative value removes the deadline. The steady clock keeps changes of the system
// time out of this.
void RemoteHostAdapter::ArmKeepAlive() {
    if (keepAliveSeconds > 0)
        keepAliveDeadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(keepAliveSeconds);
    else
        keepAliveDeadline.reset();
}

// A tick, a long silence and the call queued by LinkFailed can all lead here; ended makes the
// first one count and turns the others into no-ops.
void RemoteHostAdapter::WatchdogFired() {
    if (ended)
        return;
    ended = true;
    timer.stop();
    // A render that is still running sees this through IsAborted and stops without asking the
    // plug-in again.
    hostAborted = true;
    pluginGone = true;
    // The plug-in is gone: its queues and its parameter segments are left to us.
    TakeOverDeadPluginNames();
    // Has to follow the takeover above, or the incoming queues would be skipped for want of
    // ownership.
    RemoveLinkNames();
    const QString text = WatchdogText();
    // The box keeps to its fixed text; the log says which process went, since that text names
    // no cause.
    Report("Server mode",
           (tr("The host program (process %1) has ended.").arg(clientPid) + QLatin1Char(' ') + text)
               .toLocal8Bit()
               .constData());
    // A run without a window has nobody looking at a box: standard error tells, and it ends.
    QWidget* shown = nullptr;
    // Tool tips and popups do not count as windows, since they can vanish and take a box placed
    // over them along.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup) {
            shown = w;
            break;
        }
    if (!shown) {
        emit linkLost();
        return;
    }
    QWidget* over = QApplication::activeWindow() ? QApplication::activeWindow() : shown;
    auto* box = new QMessageBox(QMessageBox::Critical, TranslatedProductName(0), text,
                                QMessageBox::Ok, over);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName("RemoteHostWatchdogBox");
    // open() returns at once, so the end of the run hangs on the box being closed and the event
    // loop keeps running until then.
    connect(box, &QMessageBox::finished, this, [this] { emit linkLost(); });
    box->open();
}

// A failure while the plug-in still runs changes nothing here and is left to the caller's
// exception.
void RemoteHostAdapter::LinkFailed() {
    if (isRemoteProcessRunning())
        return;
    // Set before pluginGone, so a thread that sees the plug-in gone also finds the render aborted.
    hostAborted = true;
    // The exchange lets just one failing thread queue the call, and queuing moves it to the GUI
    // thread, where widgets may be used.
    if (!pluginGone.exchange(true))
        QMetaObject::invokeMethod(this, &RemoteHostAdapter::WatchdogFired, Qt::QueuedConnection);
}

template <class Msg>
void RemoteHostAdapter::PostOrExit(const Msg& message, const char* what) {
    if (pluginGone)
        return;  // the watchdog's end is on its way
    try {
        post(message);
    } catch (const std::exception& e) {
        // The failed post may itself have found the plug-in gone. WatchdogFired then reports and
        // emits linkLost, and doing it here too would end the run twice.
        if (pluginGone)
            return;
        Report(what, e.what());
        emit linkLost();
    }
}

void RemoteHostAdapter::onOK() {
    // Raised before the post: once the plug-in has OK in hand it serves no request, so none may
    // start from another thread in between. onRenderFiles lowers it again.
    requestsHeld = true;
    PostOrExit(msgOK{}, "Cannot report OK to the plug-in");
}

void RemoteHostAdapter::onCancel() {
    requestsHeld = true;
    PostOrExit(msgCancel{}, "Cannot report Cancel to the plug-in");
}

void RemoteHostAdapter::onFinishedRendering(int imageID, int result) {
    msgFinishedRendering message;
    message.imageID = imageID;
    message.result = result;
    PostOrExit(message, "Cannot report the render to the plug-in");
}

void RemoteHostAdapter::ThrowIfRequestsHeld() const {
    if (requestsHeld)
        throw RenderAbortException();
}

void RemoteHostAdapter::onSessionInfo(msgBase* m) {
    const auto* message = reinterpret_cast<const msgSessionInfo*>(m);
    auto info = std::make_unique<SessionInfo>();
    // Record bytes 0..9 are message bytes 4..13, the two colours follow.
    std::memcpy(static_cast<void*>(info.get()), &message->isStandalone, 10);
    std::memcpy(info->backgroundColor, message->backgroundColor, sizeof info->backgroundColor);
    std::memcpy(info->foregroundColor, message->foregroundColor, sizeof info->foregroundColor);
    // The old record is replaced whole, so a pointer taken from Session() must not be kept across
    // another session message.
    sessionInfo = std::move(info);
}

void RemoteHostAdapter::onImageInfo(msgBase* m) {
    const HostImageInfo info =
        HostImageInfo::FromMessage(*reinterpret_cast<const msgImageInfo*>(m));
    // A repeated message for the same ID replaces its entry and resets its parameters to an empty
    // map. All three maps are filled before the image becomes the current one.
    images.insert(info.imageID, info);
    imageParameters.insert(info.imageID, ParameterMap());
    imageSeeds.insert(info.imageID, kImageSeed);
    SetCurrentImage(info.imageID, false);
}

void RemoteHostAdapter::onShowUI(msgBase*) {
    try {
        SetCurrentImage(GetCurrentImage(), true);
        emit showUI();
    } catch (const std::exception& e) {
        // Without a window the plug-in would wait for an answer nobody can give.
        Report("Cannot show the filter window", e.what());
        onCancel();
    }
}

void RemoteHostAdapter::onHideUI(msgBase*) {
    emit hideUI();
}

void RemoteHostAdapter::onExitApplication(msgBase*) {
    emit exitApplication();
}

bool RemoteHostAdapter::IsPluginParameterSegment(const std::string& segment,
                                                 const char* prefix) const {
    // For process 4321 and the prefix SetParams, the name has to begin with SetParams4321.
    return IsHeadAndDigits(segment, prefix + std::to_string(clientPid));
}

// The same default answer goes out whether the parameters were stored, the name was refused or the
// segment could not be opened; the last two show only in the log.
void RemoteHostAdapter::onSetParameters(msgBase* m) {
    const std::string segment = NameFromField(reinterpret_cast<msgSetParameters*>(m)->segmentName);
    msgSetParametersResponse answer;
    if (IsPluginParameterSegment(segment, "SetParams")) {
        std::unique_ptr<SharedBuffer> opened;
        // Caught here rather than in the tick, so that the answer below is still sent.
        try {
            opened = std::make_unique<SharedBuffer>(segment);
        } catch (const std::exception& e) {
            Report("Cannot open the plug-in's parameters", e.what());
        }
        if (opened && opened->data()) {
            // The plug-in's blob and scripting descriptor are outside input.
            ParameterMap parameters = DecodeParameterBlob(opened->data(), opened->mappedSize());
            // Runs on the decoded values before they are stored, so the image never holds the raw
            // ones.
            ParameterRegistry::Instance().HoldToRanges(parameters);
            SetImageParameters(currentImageID, parameters);
        }
        sendResponse(&answer, sizeof answer);
        return;
    }
    Report("Parameters refused", segment.c_str());
    sendResponse(&answer, sizeof answer);
}

std::vector<char> RemoteHostAdapter::ParametersForPlugin() {
    ParameterMap parameters = GetImageParameters(currentImageID);
    QSettings settings;
    settings.beginGroup(prefs::kFilterDialogGroup);
    // Goes into this local map only, so the image's stored parameters do not gain the preference.
    // It counts as true when it was never saved.
    parameters.insert("NLnl"_key, settings.value(prefs::kOutputOnNewLayer, true).toBool());
    return EncodeParameterBlob(parameters);
}

void RemoteHostAdapter::onGetParametersSize(msgBase*) {
    msgGetParametersSizeResponse answer;
    // Encodes the whole blob just to measure it; onGetParameters encodes it anew when asked for
    // the content.
    answer.value = std::int32_t(ParametersForPlugin().size());
    sendResponse(&answer, sizeof answer);
}

void RemoteHostAdapter::onGetParameters(msgBase* m) {
    const std::string segment = NameFromField(reinterpret_cast<msgGetParameters*>(m)->segmentName);
    msgGetParametersResponse answer;
    // Stays -1 for a refused name or a segment that cannot be opened or mapped, and becomes 0 only
    // after the copy.
    answer.value = -1;
    if (IsPluginParameterSegment(segment, "GetParams")) {
        try {
            SharedBuffer opened(segment);
            if (opened.data()) {
                const std::vector<char> blob = ParametersForPlugin();
                // Bounded by the mapped size, because the plug-in sized the segment and the blob
                // is encoded afresh here.
                std::memcpy(opened.data(), blob.data(), std::min(blob.size(), opened.mappedSize()));
                answer.value = 0;
            }
        } catch (const std::exception& e) {
            Report("Cannot open the plug-in's parameter buffer", e.what());
        }
    } else {
        Report("Parameter buffer refused", segment.c_str());
    }
    sendResponse(&answer, sizeof answer);
}

void RemoteHostAdapter::onRenderFiles(msgBase*) {
    // Must come before the signal: the render it starts reads pixels, and ThrowIfRequestsHeld
    // would abort it at once.
    requestsHeld = false;
    emit RenderFiles(GetImageIDs());
}

// From here on this end owns the incoming queues too and removes them when it ends. The new time
// takes effect when the tick calls ArmKeepAlive after this handler.
void RemoteHostAdapter::onKeepAlive(msgBase* m) {
    if (incoming)
        incoming->owner = true;
    keepAliveSeconds = reinterpret_cast<msgKeepAlive*>(m)->value;
}

void RemoteHostAdapter::onGetNewLayerParameters(msgBase*) {
    msgGetNewLayerParametersResponse answer;
    // Without a filter instance the answer still goes out, with its initial values.
    if (GeneralFilter* general = GeneralFilter::Instance()) {
        CopyText8(general->GetTranslatedFilterName(), answer.filterName);
        CopyText8(general->GetScopeName(), answer.scopeName);
        const int kind = general->GetNewLayerMode();
        answer.kindIs3 = kind == 3;
        answer.kindIs4 = kind == 4;
        // At most 64 UTF-16 units, so the copy below writes 128 bytes at the most and no
        // terminator of its own.
        const QString title = general->GetSettingTitle().left(64);
        std::memcpy(answer.settingTitle, title.utf16(), std::size_t(title.size()) * 2);
    }
    sendResponse(&answer, sizeof answer);
}

void RemoteHostAdapter::SendProgressRequest(double fraction) {
    if (requestsHeld)
        return;
    msgProgressAndAbort message;
    // Sent in thousandths, cut toward zero: 0.5 goes out as 500. Before the first SetProgress the
    // stored -1.0 goes out as -1000.
    message.done = int(fraction * 1000.0);
    try {
        const auto answer = request<msgProgressAndAbort, msgProgressAndAbort>(message);
        if (answer->abort)
            hostAborted = true;
    } catch (const std::runtime_error&) {
        // Rendering on for a host that died helps nobody: the render stops at once.
        if (!pluginGone)
            throw;
    }
}

// Costs a round trip to the plug-in on each call until an abort is known; from then on the flag
// answers alone. While requests are held nothing is sent and the flag stays as it is.
bool RemoteHostAdapter::IsAborted() {
    if (hostAborted)
        return true;
    SendProgressRequest(lastProgress);
    return hostAborted;
}

void RemoteHostAdapter::SetProgress(double fraction) {
    if (hostAborted)
        return;
    // Kept so that a later IsAborted can ask with the latest progress instead of a made-up one.
    lastProgress = fraction;
    SendProgressRequest(fraction);
}

}  // namespace pigmora
