/*
 * Answers the application's requests with the host's own procedures and tells the application
 * about the document and the run. The constructor ties message kinds to handlers, which reach the
 * host through State().record and leave the run's outcome in State().filterResult. runModal waits
 * while those handlers work, and onOK or onCancel ends the wait. Parameters travel in shared
 * segments that this end creates and names in a request. Segments named by the application pass
 * through CheckSegment, which also gathers the list the destructor cleans up from.
 */
#include "plugin/FilterGlobals.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "ipc/SharedMemoryNames.h"
#include "plugin/PluginResources.h"
#include "remotehost/Messages.h"

namespace pigmora {

namespace {
// The host's modal wait calls this every 10 ms.
std::int16_t ModalTickProc(void* refCon) {
    return static_cast<ServerProxy*>(refCon)->ModalTick() ? 1 : 0;
}

// Spaces 1 to 4 pass unchanged and 500 becomes 4 (Gray); everything else, negative values
// included, becomes 0 (RGB).
int ToHostColorSpace(int space) {
    if (space >= 1 && space <= 4)
        return space;
    return space == 500 ? 4 : 0;
}

int FromHostColorSpace(int space) {
    return space >= 0 && space <= 4 ? space : 666;
}

// Reinterprets the message without looking at its kind or length, so T must be the type the
// handler was registered for.
template <class T>
const T& As(msgBase* m) {
    return *reinterpret_cast<const T*>(m);
}
}  // namespace

FilterGlobals::FilterGlobals() {
    registerHandler(kMsgOK, [this](msgBase* m) { onOK(m); });
    registerHandler(kMsgCancel, [this](msgBase* m) { onCancel(m); });
    registerHandler(kMsgFinishedRendering, [this](msgBase* m) { onFinishedRendering(m); });
    registerHandler(kMsgReadScaledInputPixels, [this](msgBase* m) { onReadScaledInputPixels(m); });
    registerHandler(kMsgReadScaledMaskPixels, [this](msgBase* m) { onReadScaledMaskPixels(m); });
    registerHandler(kMsgWriteOutputPixels, [this](msgBase* m) { onWriteOutputPixels(m); });
    registerHandler(kMsgPickColor, [this](msgBase* m) { onPickColor(m); });
    registerHandler(kMsgConvertColor, [this](msgBase* m) { onConvertColor(m); });
    registerHandler(kMsgColorCorrect, [this](msgBase* m) { onColorCorrect(m); });
    registerHandler(kMsgProgressAndAbort, [this](msgBase* m) { onProgressAndAbort(m); });
    // The record is looked up at each call instead of being captured, because the host hands one
    // over with every entry call. Without a record or an abortProc the run counts as not aborted.
    hostAbort = [] {
        FilterRecord* r = State().record;
        return r && r->abortProc && r->abortProc() != 0;
    };
}

FilterGlobals::~FilterGlobals() {
    // A dead application cannot remove its names any more; nobody else would. One that died
    // during its start, before it answered, may have made them all already.
    if (!Linked() && RemotePid() == 0)
        return;
    // An exited child keeps its process id until it is reaped, so reaping comes before the
    // question whether it still runs. The names are removed only when it does not, as a living
    // application may still be using them.
    ReapChild(0);
    if (!isRemoteProcessRunning())
        RemoveDeadApplicationNames(openedSegments);
}

// A host without modalWait gets the base class's wait. Otherwise the flags of an earlier wait are
// cleared first, or an old died would make this one throw.
void FilterGlobals::runModal() {
    FilterRecord* r = State().record;
    if (!r || !r->modalWait) {
        ServerProxy::runModal();
        return;
    }
    died = false;
    modalEnded = false;
    lastActivity = LinkClock::now();
    // The host shows the notice the library carries; its OK command ends the wait as the
    // cancelled run it stays unless the application reported first.
    const HostWaitNotice notice{kWaitDialogTitle, WaitDialogText(), kWaitNoticeOK};
    // ModalTickProc casts refCon back to ServerProxy*, so exactly that pointer type must go into
    // the void*. The throw below waits until modalWait has returned and so does not have to cross
    // the host's frames.
    r->modalWait(&notice, static_cast<ServerProxy*>(this), &ModalTickProc);
    if (died)
        throw std::runtime_error(linkerror::kNotRunning);
}

intptr_t FilterGlobals::ownerWindow() const {
    return HostWindow();
}

// Accepting only hides the application's window and leaves result 0; cancelling, below, tells the
// application to exit and leaves 1.
void FilterGlobals::onOK(msgBase*) {
    endModal();
    waiting = false;
    post(msgHideUI{});
    State().filterResult = 0;
}

void FilterGlobals::onCancel(msgBase*) {
    endModal();
    waiting = false;
    post(msgExitApplication{});
    State().filterResult = 1;
}

// Reduces the application's code to the four results kept here: -1, 0, 1 and -108 stay, -128
// (cancelled) becomes 1 and -12100 becomes -108, the other out-of-memory code. An unknown code
// such as 7 ends as -1.
void FilterGlobals::onFinishedRendering(msgBase* m) {
    waiting = false;
    const int received = As<msgFinishedRendering>(m).result;
    int stored = -1;
    if (received == -1 || received == 0 || received == 1 || received == -108)
        stored = received;
    else if (received == -128)
        stored = 1;
    else if (received == -12100)
        stored = -108;
    State().filterResult = stored;
}

// Lets the user choose a colour in the host, starting from the one in the request. The space is
// read as a signed byte at offset 4 and the four 16-bit components from offset 6. An answer goes
// out on failure too, with failed set.
void FilterGlobals::onPickColor(msgBase* m) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(m);
    msgPickColorResponse answer;
    HostColorServicesInfo info{};
    info.infoSize = sizeof info;
    info.selector = kColorServicesChooseColor;
    info.sourceSpace = std::int16_t(ToHostColorSpace(std::int8_t(bytes[4])));
    info.resultSpace = -1;
    std::memcpy(info.colorComponents, bytes + 6, 8);
    FilterRecord* r = State().record;
    std::int16_t error = r && r->colorServices ? r->colorServices(&info) : std::int16_t(-1);
    const int chosen = info.resultSpace;
    // HSB, Lab, HSL and XYZ choices are converted to RGB by a second call, while RGB, CMYK and
    // Gray go back as chosen. Error 0 is possible only after colorServices was called, so r is not
    // null here.
    if (error == 0 && (chosen == 1 || chosen == 3 || chosen == 5 || chosen == 6)) {
        info.selector = kColorServicesConvertColor;
        info.sourceSpace = std::int16_t(chosen);
        info.resultSpace = 0;
        error = r->colorServices(&info);
    }
    if (error != 0) {
        answer.failed = 1;
    } else {
        // The space is narrowed to a byte: a result outside 0 to 4 becomes 666 and is sent as 154.
        answer.colorSpace = std::int16_t(std::uint8_t(FromHostColorSpace(info.resultSpace)));
        std::memcpy(answer.components, info.colorComponents, 8);
    }
    sendResponse(&answer, sizeof answer);
}

void FilterGlobals::onConvertColor(msgBase* m) {
    const auto& q = As<msgConvertColor>(m);
    msgConvertColor answer;
    ConvertHostColor(std::int8_t(q.sourceSpace), q.components, std::int8_t(q.targetSpace),
                     answer.components);
    answer.result = 0;
    answer.targetSpace = q.targetSpace;
    sendResponse(&answer, sizeof answer);
}

void FilterGlobals::onProgressAndAbort(msgBase* m) {
    const auto& q = As<msgProgressAndAbort>(m);
    FilterRecord* r = State().record;
    // A negative done leaves the host's progress untouched, so a request can ask about aborting
    // alone.
    if (q.done >= 0 && r && r->progressProc)
        r->progressProc(q.done, q.total);
    msgProgressAndAbort answer;
    answer.total = 1000;
    answer.abort = r && r->abortProc ? r->abortProc() : 0;
    sendResponse(&answer, sizeof answer);
}

void FilterGlobals::postSessionInfo() {
    msgSessionInfo m;
    auto* b = reinterpret_cast<std::uint8_t*>(&m);
    // The eleven bytes fill offsets 4 to 14 of the message. The three assignments after the copy
    // replace entries 4, 8 and 9 of this table, so they must stay below it.
    const std::uint8_t fields[11] = {0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 1};
    std::memcpy(b + 4, fields, sizeof fields);
    b[8] = IsAutomationHelperPresent() ? 1 : 0;
    b[12] = maskFromTransparency ? 1 : 0;
    b[13] = State().descriptorSuppliedParameters ? 1 : 0;
    for (auto& c : m.foregroundColor)
        c = 255;
    post(m);
}

// Needs a current record, which is dereferenced without a check. The document name is optional: if
// the host cannot supply it, the message goes out without it.
void FilterGlobals::postImageInfo() {
    msgImageInfo m;
    m.imageID = 1;
    m.bytesPerChannel = std::uint8_t(HostBytesPerChannel());
    m.hasMask = maskBuffer ? 1 : 0;
    m.hasSelection = HasSelection() ? 1 : 0;
    FilterRecord& r = *State().record;
    if (r.handleProcs && r.propertyProcs && r.propertyProcs->getPropertyProc) {
        HostHandle name = nullptr;
        intptr_t simple = 0;
        const std::int16_t e = r.propertyProcs->getPropertyProc(
            std::uint32_t(MakePluginKey("8BIM")), std::uint32_t(MakePluginKey("unnm")), 0, &simple,
            &name);
        if (e == 0 && name) {
            const std::int32_t size = r.handleProcs->getSizeProc(name);
            // A name of 512 bytes or more is left out whole, not cut short.
            if (size >= 0 && size < 512) {
                char* p = r.handleProcs->lockProc(name, 0);
                if (p)
                    std::memcpy(m.documentName, p, std::size_t(size));
                r.handleProcs->unlockProc(name);
            }
        }
        // The handle belongs to this side once the getter has set it, so it is disposed of even
        // when the getter reported an error or the size was refused.
        if (name) {
            if (State().suites.handle)
                State().suites.handle->Dispose(name);
            else
                r.handleProcs->disposeProc(name);
        }
    }
    m.imageRect = WireRect::From(HostImageRect());
    m.documentRect = WireRect::From(HostWholeRect());
    // With a selection read up front, the filter area is that buffer's rectangle, not the one the
    // host states.
    m.filterRect = WireRect::From(maskBuffer ? maskBuffer->rect : HostFilterRect());
    const PixelFormat f = HostPixelFormat();
    m.colorSpace = std::uint8_t(f.colorSpace);
    m.colorChannels = std::uint8_t(f.colorChannels);
    m.hasAlpha = f.hasAlpha ? 1 : 0;
    post(m);
}

void FilterGlobals::postShowUI() {
    post(msgShowUI{});
}

void FilterGlobals::postRenderFiles() {
    post(msgRenderFiles{});
}

void FilterGlobals::SendParameters(const PluginParameterMap& map) {
    if (map.empty())
        return;
    const std::vector<char> blob = EncodeParameters(map);
    // This local segment must outlive the request below, since the message carries only its name
    // and the application reads the contents from it.
    SharedBuffer segment("SetParams", std::to_string(::getpid()), std::int32_t(blob.size()));
    std::memcpy(segment.data(), blob.data(), blob.size());
    msgSetParameters message;
    CopyNameToField(segment.name, message.segmentName);
    request<msgSetParameters, msgSetParametersResponse>(message);
}

// Takes two rounds, because the segment can be created only once the application has told the
// size. A size below 1 or a non-zero answer to the second request gives an empty map.
PluginParameterMap FilterGlobals::FetchParameters() {
    const auto size = request<msgGetParametersSize, msgGetParametersSizeResponse>({});
    if (size->value < 1)
        return {};
    SharedBuffer segment("GetParams", std::to_string(::getpid()), size->value);
    msgGetParameters message;
    CopyNameToField(segment.name, message.segmentName);
    const auto answer = request<msgGetParameters, msgGetParametersResponse>(message);
    if (answer->value != 0)
        return {};
    // Decoding stops at the smaller of the two sizes: with 100 bytes announced and 4096 mapped,
    // 100 are read.
    return DecodeParameters(segment.data(),
                            std::min<std::size_t>(segment.mappedSize(), std::size_t(size->value)));
}

NewLayerParameters FilterGlobals::FetchNewLayerParameters() {
    const auto answer = request<msgGetNewLayerParameters, msgGetNewLayerParametersResponse>(
        msgGetNewLayerParameters{});
    NewLayerParameters p;
    p.displayName = NameFromField(answer->filterName);
    p.scopeName = NameFromField(answer->scopeName);
    p.flag68 = answer->kindIs3 != 0;
    p.flag69 = answer->kindIs4 != 0;
    // Copies all 65 units (130 bytes) whatever the title's length, so settingTitle must be at
    // least as large.
    std::memcpy(p.title, answer->settingTitle, sizeof p.title);
    return p;
}

bool FilterGlobals::IsApplicationSegmentName(const std::string& segment, const char* prefix) const {
    return IsHeadAndDigits(segment, prefix + name);
}

// A refused name leaves the segment's present name and mapping as they were. With reopen set, even
// an unchanged name is mapped again.
bool FilterGlobals::CheckSegment(SharedBuffer& segment, const char* field, const char* prefix,
                                 bool reopen) {
    const std::string wanted = NameFromField(field);
    if (!IsApplicationSegmentName(wanted, prefix))
        return false;
    if (reopen || wanted != segment.name || !segment.data()) {
        segment.name = wanted;
        segment.mapSegment();
        // Recorded once per name and whether or not the mapping succeeded, so the destructor's
        // clean-up also knows the names that failed to map.
        if (std::find(openedSegments.begin(), openedSegments.end(), wanted) == openedSegments.end())
            openedSegments.push_back(wanted);
    }
    return segment.data() != nullptr;
}

}  // namespace pigmora
