/*
 * Answers another process's requests to read input pixels, read the mask, write output pixels and
 * colour-correct pixels for display. Pixels travel through named segments while the messages carry
 * only layout and rectangle. Each handler checks that layout against the host's format and the
 * mapped size before touching memory, and sends one response on each return path. The input and
 * output handlers call AdvanceState twice: first to obtain the host's buffer, then with an empty
 * request to end the transfer. The mask handler is served from maskBuffer, so ReadMaskUpFront must
 * have run before it can deliver anything.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "plugin/FilterGlobals.h"
#include "remotehost/Messages.h"

namespace pigmora {

namespace {
// A plain reinterpretation without a check: the caller must already know from the selector that
// the message has this type.
template <class T>
const T& As(msgBase* m) {
    return *reinterpret_cast<const T*>(m);
}

// Whether rows of w pixels of pixelBytes, rowBytes apart, h of them, stay inside `mapped`.
bool RowsFit(std::int64_t rowBytes, const Rect& r, std::int64_t pixelBytes, std::size_t mapped) {
    const std::int64_t w = std::int64_t(r.x1) - r.x0, h = std::int64_t(r.y1) - r.y0;
    if (w < 0 || h < 0 || pixelBytes <= 0)
        return false;
    if (w == 0 || h == 0)
        return true;
    return rowBytes >= w * pixelBytes &&
           (h - 1) * rowBytes + w * pixelBytes <= std::int64_t(mapped);
}

void Refused(int selector, const Rect& r) {
    std::fprintf(stderr, "PigmoraFilter: request %d for %d,%d,%d,%d refused\n", selector, r.x0,
                 r.y0, r.x1, r.y1);
}

// Empty rectangles pass; only reversed edges are refused.
bool Ordered(const Rect& r) {
    return r.x0 <= r.x1 && r.y0 <= r.y1;
}

// Copies whole rows of the overlap; both sides share one pixel size.
void CopyRows(const KVImageBuffer& from, KVImageBuffer& to, const Rect& area) {
    const Rect r = area.Intersected(from.rect).Intersected(to.rect);
    if (r.IsEmpty() || !from.data || !to.data)
        return;
    for (int y = r.y0; y < r.y1; ++y)
        std::memcpy(to.PixelAddress(r.x0, y), from.PixelAddress(r.x0, y),
                    std::size_t(r.Width()) * std::size_t(to.pixelBytes));
}

// Every 16-bit value of the overlap as (v * 255 + 16384) >> 15, `channels` per pixel.
void CopyTo8Bit(const KVImageBuffer& from, KVImageBuffer& to, int channels) {
    const Rect r = from.rect.Intersected(to.rect);
    if (r.IsEmpty() || !from.data || !to.data)
        return;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const auto* s = reinterpret_cast<const std::uint16_t*>(from.PixelAddress(x, y));
            unsigned char* d = to.PixelAddress(x, y);
            for (int c = 0; c < channels; ++c)
                d[c] = static_cast<unsigned char>((std::uint32_t(s[c]) * 255 + 16384) >> 15);
        }
}

// Walks both rectangles in step, row by row, and copies the first k values of each pixel.
template <typename T>
void CopyColorsInStep(const KVImageBuffer& from, const Rect& fromRect, KVImageBuffer& to,
                      const Rect& toRect, int k) {
    const Rect a = fromRect.Intersected(from.rect), b = toRect.Intersected(to.rect);
    if (a.IsEmpty() || b.IsEmpty() || !from.data || !to.data)
        return;
    int fx = a.x0, fy = a.y0, tx = b.x0, ty = b.y0;
    while (fy < a.y1 && ty < b.y1) {
        const T* s = reinterpret_cast<const T*>(from.PixelAddress(fx, fy));
        T* d = reinterpret_cast<T*>(to.PixelAddress(tx, ty));
        std::copy(s, s + k, d);
        if (++fx == a.x1) {
            fx = a.x0;
            ++fy;
        }
        if (++tx == b.x1) {
            tx = b.x0;
            ++ty;
        }
    }
}
}  // namespace

void FilterGlobals::onReadScaledInputPixels(msgBase* m) {
    const auto& q = As<msgReadScaledInputPixels>(m);
    msgReadScaledInputPixelsResponse answer;
    answer.value = -1;
    const Rect rect = q.rect.ToRect();
    const int hostDepth = HostBytesPerChannel();
    const int n = InputPlaneCount();
    const bool convert = q.convertTo8Bit && hostDepth == 2;
    // Conversion applies only to a 16-bit host. With 4 planes the segment then needs 4 channels of
    // 1 byte; without conversion, the pixel must be as large as the host's, 2 * 4 = 8 bytes.
    const bool layout =
        convert ? q.bytesPerChannel == 1 && q.channels == n
                : q.bytesPerChannel == hostDepth &&
                      std::int64_t(q.bytesPerChannel) * q.channels == std::int64_t(hostDepth) * n;
    const std::int64_t pixelBytes = std::int64_t(q.bytesPerChannel) * q.channels;
    // The limit of 32767 keeps the later shift by 16 within a signed 32-bit rate. CheckSegment
    // stands before RowsFit because the mapped size is only meaningful for the segment the message
    // names.
    if (!layout || !Ordered(rect) || q.subsampling < 1 || q.subsampling > 32767 ||
        !CheckSegment(inputSegment, q.segmentName, "In", q.reopen) ||
        !RowsFit(q.rowBytes, rect, pixelBytes, inputSegment.mappedSize())) {
        Refused(q.selector, rect);
        sendResponse(&answer, sizeof answer);
        return;
    }
    FilterRecord& r = *State().record;
    RequestNothing();
    r.inLoPlane = 0;
    r.inHiPlane = std::int16_t(n - 1);
    // The rate is 16.16 fixed point, so a subsampling of 2 becomes 0x20000.
    r.inputRate = q.subsampling << 16;
    SetHostInRect(rect);
    if (const std::int16_t code = AdvanceState()) {
        answer.value = code;
        sendResponse(&answer, sizeof answer);
        return;
    }
    // Built only after AdvanceState has succeeded, because the data pointer and row size are the
    // host's answer to the request. The rectangle is read back from the record, and the copy is
    // clipped to it.
    const KVImageBuffer host(static_cast<unsigned char*>(r.inData), r.inRowBytes, hostDepth, n,
                             HostInRect());
    KVImageBuffer segment(reinterpret_cast<unsigned char*>(inputSegment.data()), q.rowBytes,
                          q.bytesPerChannel, q.channels, rect);
    if (convert)
        CopyTo8Bit(host, segment, n);
    else
        CopyRows(host, segment, segment.rect);
    // Ends the transfer; the host buffer must not be used after this. Its result becomes the
    // answer, so a failure at this late point still reaches the caller.
    RequestNothing();
    answer.value = AdvanceState();
    sendResponse(&answer, sizeof answer);
}

void FilterGlobals::onReadScaledMaskPixels(msgBase* m) {
    const auto& q = As<msgReadScaledMaskPixels>(m);
    msgReadScaledMaskPixelsResponse answer;
    // Having no mask is a normal outcome: the default response goes out without an error result.
    if (q.noMask || !maskBuffer) {
        sendResponse(&answer, sizeof answer);
        return;
    }
    const Rect rect = q.rect.ToRect();
    const int maskDepth = maskBuffer->bytesPerChannel;
    const bool layout =
        q.channels == 1 && (q.bytesPerChannel == maskDepth || q.bytesPerChannel == 1);
    if (!layout || !Ordered(rect) ||
        !CheckSegment(maskSegment, q.segmentName, "MaskBuffer", q.reopen) ||
        !RowsFit(q.rowBytes, rect, q.bytesPerChannel, maskSegment.mappedSize())) {
        Refused(q.selector, rect);
        answer.result = -1;
        sendResponse(&answer, sizeof answer);
        return;
    }
    KVImageBuffer segment(reinterpret_cast<unsigned char*>(maskSegment.data()), q.rowBytes,
                          q.bytesPerChannel, 1, rect);
    if (q.bytesPerChannel == 1 && maskDepth == 2)
        CopyTo8Bit(*maskBuffer, segment, 1);
    else if (q.bytesPerChannel == maskDepth && maskDepth <= 2)
        CopyRows(*maskBuffer, segment, rect);
    answer.delivered = 1;
    sendResponse(&answer, sizeof answer);
}

// Accepts either all output planes or all but the last. The host is asked for every plane in both
// cases, so its pixels keep their full interleaved size and the step between pixels is the same.
void FilterGlobals::onWriteOutputPixels(msgBase* m) {
    const auto& q = As<msgWriteOutputPixels>(m);
    msgWriteOutputPixelsResponse answer;
    answer.value = -1;
    const Rect rect = q.rect.ToRect();
    const int hostDepth = HostBytesPerChannel();
    const int planes = OutputPlaneCount();
    const bool layout =
        q.bytesPerChannel == hostDepth && (q.channels == planes || q.channels == planes - 1);
    // The channel test matters when the host has a single plane, because planes - 1 is then 0 and
    // a message with no channels would match the layout.
    if (!layout || q.channels < 1 || !Ordered(rect) ||
        !CheckSegment(outputSegment, q.segmentName, "OutData", q.reopen) ||
        !RowsFit(q.rowBytes, rect, std::int64_t(q.bytesPerChannel) * q.channels,
                 outputSegment.mappedSize())) {
        Refused(q.selector, rect);
        sendResponse(&answer, sizeof answer);
        return;
    }
    FilterRecord& r = *State().record;
    RequestNothing();
    r.outLoPlane = 0;
    r.outHiPlane = std::int16_t(planes - 1);
    SetHostOutRect(rect);
    if (const std::int16_t code = AdvanceState()) {
        answer.value = code;
        sendResponse(&answer, sizeof answer);
        return;
    }
    KVImageBuffer host(static_cast<unsigned char*>(r.outData), r.outRowBytes, hostDepth, planes,
                       HostOutRect());
    const KVImageBuffer segment(reinterpret_cast<unsigned char*>(outputSegment.data()), q.rowBytes,
                                q.bytesPerChannel, q.channels, rect);
    if (q.channels == planes - 1) {
        // The host's extra plane is the layer's transparency: only the colours change.
        const int k = std::min(HostPixelFormat().colorChannels, q.channels);
        if (hostDepth == 1)
            CopyColorsInStep<unsigned char>(segment, rect, host, host.rect, k);
        else if (hostDepth == 2)
            CopyColorsInStep<std::uint16_t>(segment, rect, host, host.rect, k);
    } else {
        CopyRows(segment, host, rect);
    }
    // The first AdvanceState only supplied the buffer; this one hands the written pixels back to
    // the host.
    RequestNothing();
    answer.value = AdvanceState();
    sendResponse(&answer, sizeof answer);
}

void FilterGlobals::onColorCorrect(msgBase* m) {
    const auto& q = As<msgColorCorrect>(m);
    msgColorCorrectResponse answer;
    answer.value = -1;
    const Rect rect = q.rect.ToRect();
    const std::int64_t w = std::int64_t(rect.x1) - rect.x0, h = std::int64_t(rect.y1) - rect.y0;
    const bool layout = q.bytesPerChannel == 1 && q.pixelBytes == q.channels && q.channels >= 1;
    // The target segment is checked only when the result does not go back into the source. It
    // holds 4 bytes per pixel without row padding, so 10 by 5 pixels need 200 bytes.
    if (!layout || !Ordered(rect) ||
        !CheckSegment(displaySourceSegment, q.sourceName, "CCOutBuffer", q.sourceReopen) ||
        !RowsFit(q.rowBytes, rect, q.pixelBytes, displaySourceSegment.mappedSize()) ||
        (!q.inPlace && (!CheckSegment(displayTargetSegment, q.destinationName, "CCInBuffer",
                                      q.destinationReopen) ||
                        std::int64_t(displayTargetSegment.mappedSize()) < w * h * 4))) {
        Refused(q.selector, rect);
        sendResponse(&answer, sizeof answer);
        return;
    }
    // The bitmap is kept between calls and rebuilt only when the size changes. The negative height
    // follows the Windows convention for rows stored from top to bottom, which is the order the
    // loops below read.
    if (displayBitmap.width != w || displayBitmap.height != -h || !displayBitmap.bits) {
        displayBitmap.width = std::int32_t(w);
        displayBitmap.height = std::int32_t(-h);
        // Rows of 3-byte pixels are padded to a multiple of 4: a width of 5 gives (15 + 3) & ~3 =
        // 16. At least one row is allocated even when the height is 0.
        displayBitmap.rowBytes = std::int32_t((3 * w + 3) & ~std::int64_t(3));
        displayBits.assign(std::size_t(displayBitmap.rowBytes) * std::size_t(h ? h : 1), 0);
        displayBitmap.bits = displayBits.data();
        ++displayBitmapsMade;
    }
    HostPixelMap map{};
    map.bounds = {rect.y0, rect.x0, rect.y1, rect.x1};
    // Turns a colour space back into the host's image mode, mirroring the pairs in
    // HostPixelFormat; other spaces use mode 3.
    map.imageMode = q.colorSpace == 2 ? 4 : q.colorSpace == 3 ? 9 : q.colorSpace == 4 ? 1 : 3;
    map.rowBytes = q.rowBytes;
    map.colBytes = q.pixelBytes;
    map.planeBytes = 1;
    map.baseAddr = displaySourceSegment.data();
    const HostRect32 source{rect.y0, rect.x0, rect.y1, rect.x1};
    FilterRecord& r = *State().record;
    if (r.displayPixels)
        r.displayPixels(&map, &source, 0, 0, &displayBitmap);
    auto* src = reinterpret_cast<unsigned char*>(displaySourceSegment.data());
    auto* target = reinterpret_cast<unsigned char*>(displayTargetSegment.data());
    const int colors = std::min(3, q.channels);
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            unsigned char* p = src + y * q.rowBytes + x * q.pixelBytes;
            const std::uint8_t* b = displayBitmap.bits + y * displayBitmap.rowBytes + x * 3;
            if (q.inPlace) {
                // The bitmap stores blue first, so the index is reversed to put red into channel
                // 0. Channels after the third, such as alpha, are not changed.
                for (int c = 0; c < colors; ++c)
                    p[c] = b[2 - c];
            } else {
                // The target keeps the bitmap's blue, green, red order and adds a fourth byte for
                // alpha.
                unsigned char* t = target + (y * w + x) * 4;
                t[0] = b[0];
                t[1] = b[1];
                t[2] = b[2];
                // A source without alpha has no value there to read: opaque.
                t[3] = q.colorChannels < q.channels ? p[q.colorChannels] : 255;
            }
        }
    answer.value = 0;
    sendResponse(&answer, sizeof answer);
}

}  // namespace pigmora
