// The pixel side of the remote host adapter: the source and mask fetched once in tiles, the
// reads served from them, and the result written back through "OutData".
#include <QThread>
#include <algorithm>
#include <cstring>

#include "image/ImageResize.h"
#include "image/RenderException.h"
#include "remotehost/RemoteHostAdapter.h"

namespace pigmora {

namespace {

// The rows of `rect` of a buffer copied into a segment laid out with `segmentRow` bytes per
// row, or back; only width x pixel bytes of each row are touched on both sides.
void CopyRows(const KVImageBuffer& buffer, const Rect& rect, char* segment, std::size_t segmentRow,
              bool toSegment) {
    const std::size_t rowLength = std::size_t(rect.Width()) * std::size_t(buffer.pixelBytes);
    for (int y = rect.y0; y < rect.y1; ++y) {
        // Segment rows count from the tile's top and start at its left edge: for a tile with y0 =
        // 500, buffer row 500 is segment row 0. The row stride is that of the whole buffer, so
        // narrow tiles leave the rest of each row unused.
        char* seg = segment + std::size_t(y - rect.y0) * segmentRow;
        unsigned char* own = buffer.PixelAddress(rect.x0, y);
        if (toSegment)
            std::memcpy(seg, own, rowLength);
        else
            std::memcpy(own, seg, rowLength);
    }
}

}  // namespace

// Fills the buffer tile by tile through one temporary segment that holds a single tile at a time.
// On an error the buffer is left partly filled, so a caller must drop it.
KVResult RemoteHostAdapter::ReadSourceTiles(KVImageBuffer& buffer, int subsampling) {
    ThrowIfRequestsHeld();
    // The segment holds up to 500 full buffer rows: a 1200 x 900 image with rows of 4800 bytes
    // needs 500 x 4800 = 2400000 bytes. An empty height still counts as one row.
    const int tileRows = std::min(TransferTileSize, std::max(1, buffer.rect.Height()));
    SharedBuffer segment("In", serverName.toStdString(), tileRows * buffer.rowBytes);
    bool first = true;
    for (const Rect& tile : buffer.rect.SplitIntoTiles(TransferTileSize)) {
        msgReadScaledInputPixels request;
        request.rect = WireRect::From(tile);
        request.subsampling = subsampling;
        // Set for the first tile alone, since the segment is new then and stays the same for the
        // others.
        request.reopen = first ? 1 : 0;
        request.rowBytes = buffer.rowBytes;
        request.bytesPerChannel = buffer.bytesPerChannel;
        request.channels = buffer.channels;
        CopyNameToField(segment.name, request.segmentName);
        first = false;
        // Waits for the answer, because the next request overwrites the tile. The local variable
        // request hides the inherited function, hence the explicit this.
        const auto answer =
            this->request<msgReadScaledInputPixels, msgReadScaledInputPixelsResponse>(request);
        if (answer->value != 0)
            return KVResult::Error;
        CopyRows(buffer, tile, segment.data(), std::size_t(buffer.rowBytes), false);
    }
    return KVResult::Success;
}

void RemoteHostAdapter::LoadSource() {
    if (sourceBuffer)
        return;
    auto buffer = std::make_shared<KVImageBuffer>(GetImageRect(), GetBytesPerChannel(),
                                                  GetPixelFormat(nullptr).totalChannels);
    // Throws on a failed fetch, which leaves sourceBuffer empty and drops the partly filled
    // buffer.
    ThrowOnResult(ReadSourceTiles(*buffer, 1));
    // Kept only once every tile arrived, so a failed fetch is tried again next time.
    sourceBuffer = std::move(buffer);
}

// Makes the 8-bit source once and keeps it. For a depth other than 1 or 2 it stays null, which
// callers have to test.
void RemoteHostAdapter::MakeSource8Bit() {
    if (sourceBuffer8)
        return;
    LoadSource();
    if (!sourceBuffer)
        return;
    if (sourceBuffer->bytesPerChannel == 1) {
        // Both pointers share one buffer here, so an 8-bit image is held once and a change through
        // one shows in the other.
        sourceBuffer8 = sourceBuffer;
    } else if (sourceBuffer->bytesPerChannel == 2) {
        auto eight = std::make_shared<KVImageBuffer>(sourceBuffer->rect, 1, sourceBuffer->channels);
        const PixelFormat format = GetPixelFormat(nullptr);
        Image<unsigned short> source(format, *sourceBuffer);
        Image<unsigned char> target(format, *eight);
        source.CopyTo8Bit(target);
        sourceBuffer8 = std::move(eight);
    }
}

// Serves the pixels from the fetched source. Equal depths are copied, 2 bytes to 1 goes through
// the 8-bit source, and other pairs, such as 1 to 2, are an error.
KVResult RemoteHostAdapter::ReadInputPixels(KVImageBuffer& dest) {
    LoadSource();
    if (dest.bytesPerChannel == sourceBuffer->bytesPerChannel) {
        // Copying the source onto itself would do nothing, so this case fetches it from the
        // plug-in again.
        if (&dest == sourceBuffer.get())
            return ReadSourceTiles(dest, 1);
        // Channels are not converted, so a count that differs is an error rather than a partial
        // copy.
        if (dest.channels != sourceBuffer->channels)
            return KVResult::Error;
        dest.CopyRectFrom(dest.rect, *sourceBuffer);
        return KVResult::Success;
    }
    if (dest.bytesPerChannel == 1 && sourceBuffer->bytesPerChannel == 2) {
        MakeSource8Bit();
        if (!sourceBuffer8 || dest.channels != sourceBuffer8->channels)
            return KVResult::Error;
        dest.CopyRectFrom(dest.rect, *sourceBuffer8);
        return KVResult::Success;
    }
    return KVResult::Error;
}

KVResult RemoteHostAdapter::ReadScaledInputPixels(KVImageBuffer& dest, const IntPoint& scaledSize) {
    const Rect imageRect = GetImageRect();
    // At full size there is nothing to scale, and the plain read gives the pixels unchanged.
    if (imageRect.Width() == scaledSize.x && imageRect.Height() == scaledSize.y)
        return ReadInputPixels(dest);
    LoadSource();
    const KVImageBuffer* source = nullptr;
    int depth = 0;
    // The source is chosen to match the depth of dest, because the scaler is given one depth for
    // both. If dest is deeper than the source, none is chosen and the call fails below.
    if (dest.bytesPerChannel == sourceBuffer->bytesPerChannel) {
        source = sourceBuffer.get();
        depth = GetBytesPerChannel();
    } else if (dest.bytesPerChannel == 1) {
        MakeSource8Bit();
        source = sourceBuffer8.get();
        depth = 1;
    }
    if (!source || dest.channels != source->channels)
        return KVResult::Error;
    KVResult result;
    return ImageResize::ScaleParallel(result, dest, *source, depth, GetPixelFormat(nullptr),
                                      imageRect, Rect(0, 0, scaledSize.x, scaledSize.y), 1,
                                      QThread::idealThreadCount());
}

KVResult RemoteHostAdapter::ReadPyramidPixels(Image<unsigned char>& dest,
                                              const IntPoint& scaledSize, bool usePyramid) {
    if (dest.GetRect().IsEmpty())
        return KVResult::Success;
    // Until a first level is finished, or when the caller declines the pyramid, the view is scaled
    // from the full source below: slower, but available at once.
    if (pyramid.FinishedLevels() > 0 && usePyramid) {
        const Rect zoomed(0, 0, scaledSize.x, scaledSize.y);
        // The mapping starts from the level's own rectangle instead of the image's, as its pixels
        // are already reduced.
        const ImagePyramid::Level level = pyramid.GetLevelFor(zoomed);
        KVResult result;
        return ImageResize::ScaleParallel(result, dest.buffer, level->buffer, 1,
                                          GetPixelFormat(nullptr), level->GetRect(), zoomed, 1,
                                          QThread::idealThreadCount());
    }
    return ReadScaledInputPixels(dest.buffer, scaledSize);
}

// Fetches the mask once, over the filter rectangle and not the whole image. maskBuffer is set only
// at the end, so after an exception the next call tries again.
void RemoteHostAdapter::LoadMask() {
    if (maskBuffer)
        return;
    // Tested before the segment is made, so a held link costs nothing.
    ThrowIfRequestsHeld();
    const int depth = GetBytesPerChannel();
    auto mask = std::make_shared<KVImageBuffer>(GetFilterRect(), depth, 1);
    const int tileRows = std::min(TransferTileSize, std::max(1, mask->rect.Height()));
    SharedBuffer segment("MaskBuffer", serverName.toStdString(), tileRows * mask->rowBytes);
    bool first = true;
    for (const Rect& tile : mask->rect.SplitIntoTiles(TransferTileSize)) {
        msgReadScaledMaskPixels request;
        request.rect = WireRect::From(tile);
        request.reopen = first ? 1 : 0;
        request.rowBytes = mask->rowBytes;
        request.bytesPerChannel = depth;
        CopyNameToField(segment.name, request.segmentName);
        first = false;
        const auto answer =
            this->request<msgReadScaledMaskPixels, msgReadScaledMaskPixelsResponse>(request);
        // A host error must not pass for a mask that selects everything.
        if (answer->result != 0)
            throw RenderException();
        // No delivered pixels means no mask, and the whole buffer is filled with the full value of
        // its depth, over any tiles already copied.
        if (!answer->delivered) {
            if (depth == 2) {
                SingleChannelImage<unsigned short> full(*mask);
                full.Fill(32768);
            } else {
                SingleChannelImage<unsigned char> full(*mask);
                full.Fill(255);
            }
            // Leaves the loop but not the function, so the filled buffer is kept as the mask and
            // the plug-in is not asked again.
            break;
        }
        CopyRows(*mask, tile, segment.data(), std::size_t(mask->rowBytes), false);
    }
    maskBuffer = std::move(mask);
}

KVResult RemoteHostAdapter::ReadMask(const Rect& rect, KVImageBuffer& dest) {
    LoadMask();
    if (!maskBuffer)
        return KVResult::Error;
    // Equal pixel sizes allow a plain copy. It is cut to the mask's rectangle, so pixels of dest
    // outside it keep what they held.
    if (dest.pixelBytes == maskBuffer->pixelBytes) {
        dest.CopyRectFrom(rect.Intersected(maskBuffer->rect), *maskBuffer);
        return KVResult::Success;
    }
    if (maskBuffer->bytesPerChannel == 2 && dest.bytesPerChannel == 1 && dest.channels == 1) {
        SingleChannelImage<unsigned short> source(*maskBuffer);
        SingleChannelImage<unsigned char> target(dest);
        source.CopyTo8Bit(target);
        return KVResult::Success;
    }
    return KVResult::Error;
}

// Scales the mask to the zoomed view, as one 8-bit channel. Other layouts are refused before
// anything is written to dest.
KVResult RemoteHostAdapter::ReadScaledMask(KVImageBuffer& dest, const IntPoint& scaledSize) {
    if (dest.rect.IsEmpty())
        return KVResult::Success;
    if (dest.bytesPerChannel != 1 || dest.channels != 1)
        return KVResult::Error;
    SingleChannelImage<unsigned char> out(dest);
    // Zero first, so that every part the mask does not reach, and each early success below, reads
    // as not selected.
    out.Fill(0);
    LoadMask();
    if (!maskBuffer)
        return KVResult::Error;
    const Rect imageRect = GetImageRect();
    if (imageRect.Width() <= 0)
        return KVResult::Success;
    // One factor from the widths serves both directions: an image 2000 wide shown at 500 gives
    // 0.25, and a mask from x 400 to 1200 lands on 100 to 300.
    const double s = double(scaledSize.x) / double(imageRect.Width());
    const Rect target =
        maskBuffer->rect.Scaled(s).Intersected(Rect(0, 0, scaledSize.x, scaledSize.y));
    // A scaled mask under 10 pixels in either direction is not drawn; dest stays zero and the call
    // still succeeds.
    if (target.Width() < 10 || target.Height() < 10)
        return KVResult::Success;
    SingleChannelImage<unsigned char> scaled(target);
    std::shared_ptr<SingleChannelImage<unsigned char>> eight;
    if (maskBuffer->bytesPerChannel == 1) {
        eight = std::make_shared<SingleChannelImage<unsigned char>>(*maskBuffer);
    } else {
        // The resampling works on 8 bits, so a 2-byte mask is first converted at its own size.
        // maskBuffer itself keeps its depth.
        eight = std::make_shared<SingleChannelImage<unsigned char>>(maskBuffer->rect);
        SingleChannelImage<unsigned short>(*maskBuffer).CopyTo8Bit(*eight);
    }
    // Maps image to view, not mask to target, so the mask keeps its place relative to the scaled
    // pixels.
    scaled.ResampleFrom(*eight, imageRect, Rect(0, 0, scaledSize.x, scaledSize.y), 1);
    dest.CopyRectFrom(dest.rect, scaled.buffer);
    return KVResult::Success;
}

// Sends the result in bands of whole rows, each copied into OutData and answered before the next
// one overwrites it. A failure midway does not take back the bands the plug-in already accepted.
KVResult RemoteHostAdapter::WriteOutputPixels(const KVImageBuffer& rendered) {
    ThrowIfRequestsHeld();
    const PixelFormat format = GetPixelFormat(nullptr);
    const Rect& rect = rendered.rect;
    // Rows are rounded up to a multiple of 4: 101 pixels of 3 bytes make 303, sent as 304. The
    // 64-bit arithmetic keeps wide rows from overflowing before the limit is tested.
    const std::int64_t row =
        (std::int64_t(std::max(rect.Width(), 0)) * rendered.pixelBytes + 3) & ~std::int64_t(3);
    // Not one row fits a segment the plug-in can be told of.
    if (row > maximumSegmentBytes)
        return KVResult::Error;
    const std::int64_t rows = std::max(rect.Height(), 1);
    // With rows of 40000 bytes and the default limit, a band holds 2147483647 / 40000 = 53687
    // rows. The test above makes this at least 1, so the loop advances, and a row of zero bytes
    // avoids the division.
    const int bandRows = int(row > 0 ? std::min(rows, maximumSegmentBytes / row) : rows);
    int y = rect.y0;
    // Runs at least once, so an empty result still reaches the plug-in as one request.
    do {
        const Rect band(rect.x0, y, rect.x1, std::min(rect.y1, y + bandRows));
        msgWriteOutputPixels request;
        request.rect = WireRect::From(band);
        request.rowBytes = std::int32_t(row);
        request.bytesPerChannel = rendered.bytesPerChannel;
        request.channels = rendered.channels;
        request.colorSpace = format.colorSpace;
        request.colorChannels = format.colorChannels;
        request.hasAlpha = format.hasAlpha ? 1 : 0;
        const std::int64_t needed = std::int64_t(std::max(band.Height(), 0)) * row;
        // The segment only grows here and is kept for later bands and tiles. After growing, the
        // plug-in must be told to open it again, since its mapping is of the old size. The cast
        // fits, as a band never exceeds the segment limit.
        if (outData.owner && outData.size < needed) {
            outData.size = std::int32_t(needed);
            outData.mapSegment();
            request.reopen = 1;
        }
        // Tested on what is really mapped, before any byte is written: the segment may not be ours
        // to grow, or the mapping may have come out too small.
        if (std::int64_t(outData.mappedSize()) < needed)
            return KVResult::Error;
        CopyNameToField(outData.name, request.segmentName);
        CopyRows(rendered, band, outData.data(), std::size_t(row), true);
        try {
            const auto answer =
                this->request<msgWriteOutputPixels, msgWriteOutputPixelsResponse>(request);
            if (answer->value != 0)
                return KVResult::Error;
        } catch (const std::runtime_error&) {
            return KVResult::Error;
        }
        y = band.y1;
    } while (y < rect.y1);
    return KVResult::Success;
}

// Starts over from the cached 8-bit source. Without one it leaves the pyramid empty, so
// MakeSource8Bit has to have run before.
void RemoteHostAdapter::BuildImagePyramid() {
    // The running build has to end before the levels are reset under it.
    pyramid.CancelAndWait();
    pyramid.Reset();
    if (!sourceBuffer8)
        return;
    auto source = std::make_shared<Image<unsigned char>>(GetPixelFormat(nullptr), *sourceBuffer8);
    std::shared_ptr<SingleChannelImage<unsigned char>> mask;
    if (HasMask()) {
        // Sized to the filter rectangle like the stored mask, so ReadMask covers all of it,
        // converting a 2-byte mask to 8 bits on the way.
        mask = std::make_shared<SingleChannelImage<unsigned char>>(GetFilterRect());
        ThrowOnResult(ReadMask(mask->GetRect(), mask->buffer));
    }
    ThrowOnResult(pyramid.Build(source, mask));
}

// After this FinishedLevels should offer nothing, and ReadPyramidPixels goes back to scaling the
// full source.
void RemoteHostAdapter::DestroyImagePyramid() {
    pyramid.CancelAndWait();
    pyramid.Reset();
}

// Passes the pyramid's signal on as the adapter's own, so listeners need to know the adapter
// alone.
void RemoteHostAdapter::PyramidCompleted() {
    emit ImagePyramidDone();
}

}  // namespace pigmora
