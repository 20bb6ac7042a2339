// The plug-in's one global object of a filter run and the library-wide state around it.
//
// FilterGlobals is the server link (ServerProxy) plus what the plug-in keeps between the
// host's selectors: the selection read up front, the run's flags, the segments the
// application names in its requests, the display bitmap, and the handlers of the
// application's requests. Requests are checked before any pixel moves: a segment name must
// be its field's prefix, the link's name and digits; depth, pixel size, row stride and the
// rows' reach must fit the document and the mapped segment; otherwise the request is refused
// with -1 and nothing is read or written. Host thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/KVImageBuffer.h"
#include "image/PixelFormat.h"
#include "image/Rect.h"
#include "ipc/SharedBuffer.h"
#include "plugin/HostInterface.h"
#include "plugin/PluginParameterMap.h"
#include "plugin/ServerProxy.h"

namespace pigmora {

// The suites held during one entry call; null when the host refused one.
struct HostSuites {
    const void* channelPorts = nullptr;
    const HostDescriptorRegistrySuite* registry = nullptr;
    const HostActionDescriptorSuite* descriptor = nullptr;
    const HostHandleSuite* handle = nullptr;
    const void* colorSpace = nullptr;
    const HostZStringSuite* zstring = nullptr;
};

class FilterGlobals;

// Library-wide state; ResetPluginState() brings back the state of a fresh load (tests).
struct PluginState {
    FilterGlobals* globals = nullptr;
    FilterRecord* record = nullptr;
    HostSuites suites;
    std::int32_t filterResult = 0;
    std::int16_t lastResult = 0;
    bool descriptorSuppliedParameters = false;
    bool automationProbed = false;
    bool automationPresent = false;
    bool colorTableProbed = false;
    bool colorTable[3][3] = {};
};
PluginState& State();
void ResetPluginState();

// Host record helpers over the record of the current call.
Rect HostImageRect();
Rect HostWholeRect();
Rect HostFilterRect();
Rect HostInRect();
Rect HostOutRect();
void SetHostInRect(const Rect& r);
void SetHostOutRect(const Rect& r);
void SetHostMaskRect(const Rect& r);
int InputPlaneCount();
int OutputPlaneCount();
bool InputHasTransparency();
bool OutputHasTransparency();
int HostBytesPerChannel();
bool HasSelection();
bool IsTransparencyWithoutSelection();
void RequestNothing();
void RequestOnePixel();
std::int16_t AdvanceState();
intptr_t HostWindow();
bool ShouldShowDialog();
void SuspendWatchCursor();
bool IsAutomationHelperPresent();
void ShowMessageBox(const char* caption, const char* text, intptr_t owner);
PixelFormat HostPixelFormat();

bool CanConvertHostColor(int source, int target);
void ConvertHostColor(int source, const std::uint16_t in[4], int target, std::uint16_t out[4]);

struct NewLayerParameters {
    std::string displayName, scopeName;
    bool flag68 = false, flag69 = false;
    std::uint16_t title[65] = {};
};

class FilterGlobals : public ServerProxy {
public:
    FilterGlobals();
    ~FilterGlobals() override;

    void runModal() override;
    intptr_t ownerWindow() const override;

    void onOK(msgBase* m);
    void onCancel(msgBase* m);
    void onFinishedRendering(msgBase* m);
    void onReadScaledInputPixels(msgBase* m);
    void onReadScaledMaskPixels(msgBase* m);
    void onWriteOutputPixels(msgBase* m);
    void onPickColor(msgBase* m);
    void onConvertColor(msgBase* m);
    void onColorCorrect(msgBase* m);
    void onProgressAndAbort(msgBase* m);

    void postSessionInfo();
    void postImageInfo();
    void postShowUI();
    void postRenderFiles();

    void SendParameters(const PluginParameterMap& map);
    PluginParameterMap FetchParameters();
    NewLayerParameters FetchNewLayerParameters();

    // Every segment name this end mapped during the run, for the clean-up after a crash.
    const std::vector<std::string>& OpenedSegments() const { return openedSegments; }
    // The display bitmap's allocations so far (a same-sized request makes none).
    int DisplayBitmapsMade() const { return displayBitmapsMade; }

    std::unique_ptr<KVImageBuffer> maskBuffer;
    bool maskFromTransparency = false;
    bool keepServer = false;
    bool attachMode = false;
    bool accepted = true;
    SharedBuffer inputSegment, outputSegment, maskSegment, displaySourceSegment,
        displayTargetSegment;
    HostDisplayBitmap displayBitmap{};

private:
    // Maps the named segment when the name changed or re-open is asked; false when the name
    // is not one the application may hand over for this field.
    bool CheckSegment(SharedBuffer& segment, const char* field, const char* prefix, bool reopen);
    bool IsApplicationSegmentName(const std::string& segment, const char* prefix) const;

    std::vector<std::string> openedSegments;
    std::vector<std::uint8_t> displayBits;
    int displayBitmapsMade = 0;
};

// The selection read up front into globals.maskBuffer: 0, or the host's mapped code.
int ReadMaskUpFront(FilterGlobals& globals);
// The bounds of the non-zero values of a one-byte, one-channel buffer; (0,0,0,0) when none.
Rect MaskBoundingRect(const KVImageBuffer& mask);

void ReadHostParameters(PluginParameterMap& map);
void WriteHostParameters(const PluginParameterMap& map);
void ReadScriptingDescriptor(PluginParameterMap& map, FilterGlobals& globals);
void WriteScriptingDescriptor(const PluginParameterMap& map, FilterGlobals& globals);
std::string Utf16ToUtf8(const std::uint16_t* units, std::size_t count);
std::vector<std::uint16_t> Utf8ToUtf16(const std::string& text);

// A link name the plug-in itself would have made (1 to 5 decimal digits): only such a name
// recorded by an earlier run is attached to; any other text would end up in queue names.
bool IsLinkName(const std::string& name);

// Whether the link can work here: the application's liveness must be watchable (pidfd_open).
// Otherwise false, with the host's message box when the system lacks or forbids the call and
// without one when it could not be asked (out of descriptors or memory).
bool IsSupportedWindows();

// The selectors.
void DispatchSelector(std::int16_t selector, FilterRecord* record, std::int16_t* result);
std::int16_t StartFilter();
std::int16_t ContinueFilter();
std::int16_t FinishFilter();

}  // namespace pigmora
