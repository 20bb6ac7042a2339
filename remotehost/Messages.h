// The records both processes of the link exchange, byte for byte: packed, little-endian, only
// fixed-width integers, so the 32-bit plug-in and the 64-bit application share the layouts.
// Every record starts with its int32 selector, set by its default constructor; every other
// byte starts zero. A rectangle travels as left, right, top, bottom; a segment name in a
// zero-filled 32-byte field. 16-bit pixel and mask values run 0..32768.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "image/Rect.h"
#include "ipc/ProxyBase.h"

namespace pigmora {

// Records cross the link as raw memory with no byte swapping, so a build for a big-endian machine
// has to fail here.
static_assert(std::endian::native == std::endian::little, "the link's records are little-endian");

// The numbers are the protocol itself: both processes must agree on them, so they are written out
// and a new message must not shift the others. 23 is not used. Many requests have a response
// numbered one higher, but selectors 27 and 28 also mark their own answers.
enum LinkSelector : std::int32_t {
    kMsgPing = 0,
    kMsgPingResponse = 1,
    kMsgSessionInfo = 2,
    kMsgImageInfo = 3,
    kMsgOK = 4,
    kMsgCancel = 5,
    kMsgShowUI = 6,
    kMsgHideUI = 7,
    kMsgSetParameters = 8,
    kMsgSetParametersResponse = 9,
    kMsgGetParameters = 10,
    kMsgGetParametersResponse = 11,
    kMsgGetParametersSize = 12,
    kMsgGetParametersSizeResponse = 13,
    kMsgReadScaledInputPixels = 14,
    kMsgReadScaledInputPixelsResponse = 15,
    kMsgReadScaledMaskPixels = 16,
    kMsgReadScaledMaskPixelsResponse = 17,
    kMsgWriteOutputPixels = 18,
    kMsgWriteOutputPixelsResponse = 19,
    kMsgRenderFiles = 20,
    kMsgFinishedRendering = 21,
    kMsgExitApplication = 22,
    kMsgKeepAlive = 24,
    kMsgGetNewLayerParameters = 25,
    kMsgGetNewLayerParametersResponse = 26,
    kMsgPickColor = 27,
    kMsgConvertColor = 28,
    kMsgColorCorrect = 29,
    kMsgColorCorrectResponse = 30,
    kMsgProgressAndAbort = 31,
};

#pragma pack(push, 1)

struct WireRect {
    // The order on the wire is not that of Rect's constructor, so convert with From and ToRect
    // instead of copying memory. Rect(10, 20, 110, 70) travels as 10, 110, 20, 70.
    std::int32_t left = 0, right = 0, top = 0, bottom = 0;
    static WireRect From(const Rect& r) { return {r.x0, r.x1, r.y0, r.y1}; }
    Rect ToRect() const { return Rect(left, top, right, bottom); }
};

// A record of the selector alone.
template <std::int32_t S>
struct msgSelectorOnly {
    // The selector is a template argument, so each message is a distinct type although all have
    // the same 4 bytes; request and post can then be told apart by type.
    std::int32_t selector = S;
};
using msgPing = msgSelectorOnly<kMsgPing>;
using msgPingResponse = msgSelectorOnly<kMsgPingResponse>;
using msgOK = msgSelectorOnly<kMsgOK>;
using msgCancel = msgSelectorOnly<kMsgCancel>;
using msgShowUI = msgSelectorOnly<kMsgShowUI>;
using msgHideUI = msgSelectorOnly<kMsgHideUI>;
using msgGetParametersSize = msgSelectorOnly<kMsgGetParametersSize>;
using msgRenderFiles = msgSelectorOnly<kMsgRenderFiles>;
using msgExitApplication = msgSelectorOnly<kMsgExitApplication>;
using msgGetNewLayerParameters = msgSelectorOnly<kMsgGetNewLayerParameters>;

// A selector and one int32 (a result, a length or a count).
template <std::int32_t S>
struct msgSelectorValue {
    std::int32_t selector = S;
    // In the answer to a colour correction 0 means success, and the adapter drops the result on
    // anything else.
    std::int32_t value = 0;
};
using msgSetParametersResponse = msgSelectorValue<kMsgSetParametersResponse>;
using msgGetParametersResponse = msgSelectorValue<kMsgGetParametersResponse>;
using msgGetParametersSizeResponse = msgSelectorValue<kMsgGetParametersSizeResponse>;
using msgReadScaledInputPixelsResponse = msgSelectorValue<kMsgReadScaledInputPixelsResponse>;
using msgWriteOutputPixelsResponse = msgSelectorValue<kMsgWriteOutputPixelsResponse>;
using msgColorCorrectResponse = msgSelectorValue<kMsgColorCorrectResponse>;
using msgKeepAlive = msgSelectorValue<kMsgKeepAlive>;  // value: seconds

// What the application keeps of message 2.
struct SessionInfo {
    // These are the fields of msgSessionInfo without the selector and the two filler bytes before
    // the colours: 32 - 4 - 2 = 26 bytes. The first 10 bytes match the message from offset 4, but
    // the colours start at 10 here and at 16 there, so one memcpy cannot fill the whole struct.
    std::uint8_t isStandalone = 0;
    std::uint8_t reserved1[3] = {};
    std::uint8_t canOutputToNewLayer = 0;
    std::uint8_t reserved2 = 0;
    std::uint8_t canRemoveImages = 0;
    std::uint8_t reserved3 = 0;
    std::uint8_t sessionFlag = 0;
    std::uint8_t hasHostParameters = 0;
    // Four components of 16 bits each, 8 bytes in all, which the adapter's colour getters copy out
    // whole.
    std::uint16_t backgroundColor[4] = {};
    std::uint16_t foregroundColor[4] = {};
};

struct msgSessionInfo {
    std::int32_t selector = kMsgSessionInfo;
    std::uint8_t isStandalone = 0;
    std::uint8_t reserved1[3] = {};
    std::uint8_t canOutputToNewLayer = 0;
    std::uint8_t reserved2 = 0;
    std::uint8_t canRemoveImages = 0;
    std::uint8_t reserved3 = 0;
    std::uint8_t sessionFlag = 0;
    std::uint8_t hasHostParameters = 0;
    // The flags end at offset 14; these two bytes bring the colours to 16.
    std::uint8_t reserved4 = 0;
    std::uint8_t padding = 0;
    std::uint16_t backgroundColor[4] = {};
    std::uint16_t foregroundColor[4] = {};
};

struct msgImageInfo {
    std::int32_t selector = kMsgImageInfo;
    std::int32_t imageID = 0;
    std::uint8_t bytesPerChannel = 0;
    std::uint8_t hasMask = 0;
    std::uint8_t hasSelection = 0;
    // The field starts at the odd offset 11, so its code units are unaligned and should be moved
    // with memcpy, not read through a 16-bit pointer. 513 bytes hold 256 whole units, that is 255
    // and the closing zero, with one byte over.
    std::uint8_t documentName[513] = {};  // UTF-16LE code units, ending with a zero unit
    // Three rectangles of 16 bytes from offset 524, where the name ends (11 + 513), up to 572.
    WireRect imageRect, documentRect, filterRect;
    std::uint8_t colorSpace = 0;
    std::uint8_t colorChannels = 0;
    std::uint8_t hasAlpha = 0;
    // Rounds the record from 575 to 576 bytes.
    std::uint8_t padding = 0;
};

// Messages 8 and 10: the plug-in's parameter segment.
template <std::int32_t S>
struct msgParameterSegment {
    std::int32_t selector = S;
    // Only the segment's name travels here; the parameters themselves lie in the shared segment.
    // With its closing zero kept, a name has at most 31 characters.
    char segmentName[32] = {};
};
using msgSetParameters = msgParameterSegment<kMsgSetParameters>;
using msgGetParameters = msgParameterSegment<kMsgGetParameters>;

struct msgReadScaledInputPixels {
    std::int32_t selector = kMsgReadScaledInputPixels;
    WireRect rect;
    // Starts at 1, not 0, so an untouched record asks for full resolution.
    std::int32_t subsampling = 1;
    std::uint8_t convertTo8Bit = 0;
    std::uint8_t reopen = 0;
    std::uint8_t padding1[2] = {};
    // The two padding bytes before it put this group of int32 fields on offset 28, a multiple of
    // four.
    std::int32_t rowBytes = 0;
    std::int32_t bytesPerChannel = 0;
    std::int32_t channels = 0;
    std::uint8_t colorSpace = 0;
    std::uint8_t colorChannels = 0;
    std::uint8_t hasAlpha = 0;
    // Three single-byte fields come before the name, so it starts at offset 43; padding2 then
    // fills the record to 76 bytes.
    char segmentName[32] = {};
    std::uint8_t padding2 = 0;
};

struct msgReadScaledMaskPixels {
    std::int32_t selector = kMsgReadScaledMaskPixels;
    // This request has the size of msgReadScaledInputPixels but not its layout: after the
    // rectangle the flags come at once, and rowBytes lies at 24 instead of 28. Only the selector
    // tells the two apart.
    WireRect rect;
    std::uint8_t noMask = 0;
    std::uint8_t zero = 0;
    std::uint8_t reopen = 0;
    std::uint8_t padding1 = 0;
    std::int32_t rowBytes = 0;
    std::int32_t bytesPerChannel = 0;
    // One channel unless the sender says otherwise.
    std::int32_t channels = 1;
    // Keeps the name at offset 44, so that it ends exactly at 76.
    std::uint8_t padding2[8] = {};
    char segmentName[32] = {};
};

struct msgReadScaledMaskPixelsResponse {
    std::int32_t selector = kMsgReadScaledMaskPixelsResponse;
    std::int32_t result = 0;
    // Kept apart from result, so a request can succeed and still say whether mask data was
    // delivered.
    std::uint8_t delivered = 0;
    std::uint8_t padding[3] = {};
};

struct msgWriteOutputPixels {
    std::int32_t selector = kMsgWriteOutputPixels;
    WireRect rect;
    std::int32_t rowBytes = 0;
    std::int32_t bytesPerChannel = 0;
    std::int32_t channels = 0;
    // The colour space and colour channel count are int32 here but single bytes in the read
    // request, so the format fields must be copied one by one between the two records.
    std::int32_t colorSpace = 0;
    std::int32_t colorChannels = 0;
    std::uint8_t hasAlpha = 0;
    char segmentName[32] = {};
    // Follows the name at offset 73, whereas the read requests carry reopen ahead of it.
    std::uint8_t reopen = 0;
    std::uint8_t padding[2] = {};
};

struct msgFinishedRendering {
    std::int32_t selector = kMsgFinishedRendering;
    // Says which image the result belongs to.
    std::int32_t imageID = 0;
    std::int32_t result = 0;
};

struct msgGetNewLayerParametersResponse {
    std::int32_t selector = kMsgGetNewLayerParametersResponse;
    char filterName[32] = {};
    char scopeName[32] = {};
    std::uint8_t kindIs3 = 0;
    std::uint8_t kindIs4 = 0;
    // 65 units take 130 bytes and end the record at 70 + 130 = 200; a title with a closing zero
    // has room for 64 units before it.
    std::uint16_t settingTitle[65] = {};
};

struct msgPickColorResponse {
    // The answer reuses the request's selector, as no separate response number exists.
    std::int32_t selector = kMsgPickColor;
    std::int16_t colorSpace = 0;
    std::int16_t components[4] = {};
    std::uint8_t padding[2] = {};
    // Starts at 0, which reads as not failed, so a handler must set it when no colour was picked.
    std::int32_t failed = 0;
};

struct msgConvertColor {
    // One record serves both directions: the request carries the source colour in components, and
    // the answer brings the converted colour back in the same field.
    std::int32_t selector = kMsgConvertColor;
    std::uint8_t sourceSpace = 0;
    std::uint8_t padding1 = 0;
    std::uint16_t components[4] = {};
    std::uint8_t padding2[2] = {};
    std::int32_t result = 0;
    std::uint8_t targetSpace = 0;
    std::uint8_t padding3[3] = {};
};

struct msgColorCorrect {
    std::int32_t selector = kMsgColorCorrect;
    WireRect rect;
    std::int32_t rowBytes = 0;
    std::int32_t bytesPerChannel = 0;
    std::int32_t channels = 0;
    // The sender multiplies the width by this to get the bytes of a row, before rounding up to
    // rowBytes.
    std::int32_t pixelBytes = 0;
    std::uint8_t colorSpace = 0;
    std::uint8_t colorChannels = 0;
    std::uint8_t hasAlpha = 0;
    char sourceName[32] = {};
    // Set when the sender has just mapped the source segment again for a larger picture;
    // destinationReopen does the same for the other segment.
    std::uint8_t sourceReopen = 0;
    std::uint8_t destinationReopen = 0;
    // With 1 the result comes back in the source segment and destinationName stays zero.
    std::uint8_t inPlace = 0;
    char destinationName[32] = {};
    std::uint8_t padding[2] = {};
};

struct msgProgressAndAbort {
    std::int32_t selector = kMsgProgressAndAbort;
    std::int32_t done = 0;
    // done is measured against this: 250 of the default 1000 is a quarter.
    std::int32_t total = 1000;
    std::uint8_t abort = 0;
    std::uint8_t padding[3] = {};
};

#pragma pack(pop)

// These checks pin each layout at compile time. A field added, widened or moved breaks the build
// here instead of making the two processes read different bytes.
static_assert(sizeof(WireRect) == 16);
static_assert(sizeof(msgPing) == 4 && sizeof(msgExitApplication) == 4);
static_assert(sizeof(msgSetParametersResponse) == 8 && sizeof(msgKeepAlive) == 8);
static_assert(sizeof(SessionInfo) == 26 && offsetof(SessionInfo, backgroundColor) == 10 &&
              offsetof(SessionInfo, foregroundColor) == 18);
static_assert(sizeof(msgSessionInfo) == 32 && offsetof(msgSessionInfo, canOutputToNewLayer) == 8 &&
              offsetof(msgSessionInfo, sessionFlag) == 12 &&
              offsetof(msgSessionInfo, hasHostParameters) == 13 &&
              offsetof(msgSessionInfo, backgroundColor) == 16 &&
              offsetof(msgSessionInfo, foregroundColor) == 24);
// Several fields lie on odd offsets, which holds only under the one-byte packing above; natural
// alignment would move them.
static_assert(sizeof(msgImageInfo) == 576 && offsetof(msgImageInfo, bytesPerChannel) == 8 &&
              offsetof(msgImageInfo, documentName) == 11 &&
              offsetof(msgImageInfo, imageRect) == 524 &&
              offsetof(msgImageInfo, documentRect) == 540 &&
              offsetof(msgImageInfo, filterRect) == 556 &&
              offsetof(msgImageInfo, colorSpace) == 572 && offsetof(msgImageInfo, hasAlpha) == 574);
static_assert(sizeof(msgSetParameters) == 36 && offsetof(msgSetParameters, segmentName) == 4);
static_assert(sizeof(msgReadScaledInputPixels) == 76 &&
              offsetof(msgReadScaledInputPixels, subsampling) == 20 &&
              offsetof(msgReadScaledInputPixels, reopen) == 25 &&
              offsetof(msgReadScaledInputPixels, rowBytes) == 28 &&
              offsetof(msgReadScaledInputPixels, channels) == 36 &&
              offsetof(msgReadScaledInputPixels, colorSpace) == 40 &&
              offsetof(msgReadScaledInputPixels, segmentName) == 43);
static_assert(sizeof(msgReadScaledMaskPixels) == 76 &&
              offsetof(msgReadScaledMaskPixels, noMask) == 20 &&
              offsetof(msgReadScaledMaskPixels, reopen) == 22 &&
              offsetof(msgReadScaledMaskPixels, rowBytes) == 24 &&
              offsetof(msgReadScaledMaskPixels, channels) == 32 &&
              offsetof(msgReadScaledMaskPixels, segmentName) == 44);
static_assert(sizeof(msgReadScaledMaskPixelsResponse) == 12 &&
              offsetof(msgReadScaledMaskPixelsResponse, delivered) == 8);
static_assert(sizeof(msgWriteOutputPixels) == 76 &&
              offsetof(msgWriteOutputPixels, rowBytes) == 20 &&
              offsetof(msgWriteOutputPixels, colorSpace) == 32 &&
              offsetof(msgWriteOutputPixels, hasAlpha) == 40 &&
              offsetof(msgWriteOutputPixels, segmentName) == 41 &&
              offsetof(msgWriteOutputPixels, reopen) == 73);
static_assert(sizeof(msgFinishedRendering) == 12);
static_assert(sizeof(msgGetNewLayerParametersResponse) == 200 &&
              offsetof(msgGetNewLayerParametersResponse, scopeName) == 36 &&
              offsetof(msgGetNewLayerParametersResponse, kindIs3) == 68 &&
              offsetof(msgGetNewLayerParametersResponse, settingTitle) == 70);
static_assert(sizeof(msgPickColorResponse) == 20 &&
              offsetof(msgPickColorResponse, components) == 6 &&
              offsetof(msgPickColorResponse, failed) == 16);
static_assert(sizeof(msgConvertColor) == 24 && offsetof(msgConvertColor, components) == 6 &&
              offsetof(msgConvertColor, result) == 16 &&
              offsetof(msgConvertColor, targetSpace) == 20);
// The two names start at 39 and 74, with the three flags at 71..73 between them.
static_assert(sizeof(msgColorCorrect) == 108 && offsetof(msgColorCorrect, pixelBytes) == 32 &&
              offsetof(msgColorCorrect, colorSpace) == 36 &&
              offsetof(msgColorCorrect, sourceName) == 39 &&
              offsetof(msgColorCorrect, sourceReopen) == 71 &&
              offsetof(msgColorCorrect, inPlace) == 73 &&
              offsetof(msgColorCorrect, destinationName) == 74);
static_assert(sizeof(msgProgressAndAbort) == 16 && offsetof(msgProgressAndAbort, abort) == 12);

}  // namespace pigmora
