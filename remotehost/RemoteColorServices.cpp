// The colour side of the remote host adapter and its accessors of the host's records.
#include <QMutexLocker>
#include <cstring>

#include "image/RenderException.h"
#include "remotehost/HostColorDialog.h"
#include "remotehost/RemoteHostAdapter.h"

namespace pigmora {

// Null when the current id has no record, for instance after RemoveImages took it out; the getters
// below then answer with zeros, an empty name or false. The pointer leads into images, so it must
// not be kept across a change of that map.
const HostImageInfo* RemoteHostAdapter::CurrentRecord() const {
    const auto it = images.constFind(currentImageID);
    return it == images.cend() ? nullptr : &it.value();
}

int RemoteHostAdapter::GetBytesPerChannel() {
    const HostImageInfo* r = CurrentRecord();
    return r ? r->bytesPerChannel : 0;
}

Rect RemoteHostAdapter::GetDocumentRect() {
    const HostImageInfo* r = CurrentRecord();
    return r ? r->documentRect.ToRect() : Rect(0, 0, 0, 0);
}

QString RemoteHostAdapter::GetCurrentImageName() {
    const HostImageInfo* r = CurrentRecord();
    return r ? r->documentName : QString();
}

Rect RemoteHostAdapter::GetImageRect() {
    const HostImageInfo* r = CurrentRecord();
    return r ? r->imageRect.ToRect() : Rect(0, 0, 0, 0);
}

Rect RemoteHostAdapter::GetFilterRect() {
    const HostImageInfo* r = CurrentRecord();
    return r ? r->filterRect.ToRect() : Rect(0, 0, 0, 0);
}

bool RemoteHostAdapter::HasMask() {
    const HostImageInfo* r = CurrentRecord();
    return r && r->hasMask;
}

bool RemoteHostAdapter::HasSelection() {
    const HostImageInfo* r = CurrentRecord();
    return r && r->hasSelection != 0;
}

// The buffer argument is ignored and may be null: the format is that of the current host image.
PixelFormat RemoteHostAdapter::GetPixelFormat(const std::shared_ptr<KVImageBuffer>&) {
    const HostImageInfo* r = CurrentRecord();
    if (!r)
        return PixelFormat(kColorSpaceUnspecified, 0, false);
    return PixelFormat(r->colorSpace, r->colorChannels, r->hasAlpha != 0);
}

void RemoteHostAdapter::ConvertColor(int sourceSpace, const short* source, int targetSpace,
                                     short* target) {
    // Equal spaces need no trip over the link. Both arrays must hold four components.
    if (sourceSpace == targetSpace) {
        std::memcpy(target, source, 4 * sizeof(short));
        return;
    }
    ThrowIfRequestsHeld();
    // Held until the answer has been copied, so colour conversions from several threads go one at
    // a time.
    QMutexLocker lock(&colorMutex);
    msgConvertColor message;
    message.sourceSpace = std::uint8_t(sourceSpace);
    message.targetSpace = std::uint8_t(targetSpace);
    // A copy of bits between signed and unsigned 16-bit fields: values 0..32768 keep their
    // pattern, and 32768 reads as -32768 in a short.
    std::memcpy(message.components, source, sizeof message.components);
    const auto answer = request<msgConvertColor, msgConvertColor>(message);
    std::memcpy(target, answer->components, sizeof answer->components);
}

KVResult RemoteHostAdapter::PickColor(int& space, short* components) {
    return PickColorWithDialog(space, components);
}

void RemoteHostAdapter::GetForegroundColor(int& space, short* components) {
    // Without session information the caller's space and components stay as they were.
    if (!sessionInfo)
        return;
    space = kColorSpaceRGB;
    std::memcpy(components, sessionInfo->foregroundColor, 4 * sizeof(short));
}

void RemoteHostAdapter::GetBackgroundColor(int& space, short* components) {
    if (!sessionInfo)
        return;
    space = kColorSpaceRGB;
    std::memcpy(components, sessionInfo->backgroundColor, 4 * sizeof(short));
}

bool RemoteHostAdapter::CanOutputToNewLayer() {
    return sessionInfo && sessionInfo->canOutputToNewLayer != 0;
}

bool RemoteHostAdapter::GetSessionFlag() {
    return sessionInfo && sessionInfo->sessionFlag != 0;
}

bool RemoteHostAdapter::IsStandalone() {
    return sessionInfo && sessionInfo->isStandalone != 0;
}

bool RemoteHostAdapter::HasHostParameters() {
    return sessionInfo && sessionInfo->hasHostParameters != 0;
}

void RemoteHostAdapter::ColorCorrectForDisplay(KVImageBuffer& image) {
    ColorCorrectForDisplay(image, IntPoint{0, 0}, nullptr);
}

// Copies the picture into a shared segment, has the other process convert it and copies the result
// to destination, or back into the image when that is null. Each early return leaves the caller's
// pixels as they were.
void RemoteHostAdapter::ColorCorrectForDisplay(KVImageBuffer& image, const IntPoint& origin,
                                               unsigned char* destination) {
    ThrowIfRequestsHeld();
    const int width = image.rect.Width(), height = image.rect.Height();
    if (width <= 0 || height <= 0)
        return;
    msgColorCorrect message;
    // A negative origin is moved to 0, while the width and height stay the same.
    const int x = std::max(0, origin.x), y = std::max(0, origin.y);
    message.rect = WireRect{x, x + width, y, y + height};
    // Rows are rounded up to a multiple of four bytes: 5 pixels of 3 bytes take 15, so row is 16.
    // The sums are in 64 bits because a large picture overflows 32: 30000 x 30000 x 4 is 3.6
    // billion.
    const std::int64_t row = (std::int64_t(width) * image.pixelBytes + 3) & ~std::int64_t(3);
    const std::int64_t needed = std::int64_t(height) * row;
    // The destination takes 4 bytes per pixel with no padding between rows, whatever the source's
    // pixel size.
    const std::int64_t needed2 = std::int64_t(width) * 4 * height;
    // The link's sizes are 32-bit: a picture whose segments it cannot name stays as it is.
    if (needed > maximumSegmentBytes || (destination && needed2 > maximumSegmentBytes))
        return;
    // The segment only grows and is reused for smaller pictures; a new mapping is announced, so
    // the other end knows to open it again.
    if (ccOutBuffer.owner && ccOutBuffer.size < needed) {
        ccOutBuffer.size = std::int32_t(needed);
        ccOutBuffer.mapSegment();
        message.sourceReopen = 1;
    }
    // Checks what is really mapped, not the size asked for, before any row is written.
    if (std::int64_t(ccOutBuffer.mappedSize()) < needed)
        return;
    message.rowBytes = std::int32_t(row);
    message.bytesPerChannel = image.bytesPerChannel;
    message.channels = image.channels;
    message.pixelBytes = image.pixelBytes;
    CopyNameToField(ccOutBuffer.name, message.sourceName);
    for (int r = 0; r < height; ++r)
        std::memcpy(ccOutBuffer.data() + std::size_t(r) * std::size_t(row),
                    image.PixelAddress(image.rect.x0, image.rect.y0 + r),
                    std::size_t(width) * std::size_t(image.pixelBytes));
    // The buffer carries no format: the host image's colours, with alpha when a channel is left.
    const PixelFormat host = GetPixelFormat(nullptr);
    // With 3 host colours and a 4-channel image this gives 3, and the channel left over counts as
    // alpha. Without a host format up to three channels are taken as RGB.
    const int colors = host.colorChannels > 0 ? std::min(host.colorChannels, image.channels)
                                              : std::min(3, image.channels);
    message.colorSpace = std::uint8_t(host.colorChannels > 0 ? host.colorSpace : kColorSpaceRGB);
    message.colorChannels = std::uint8_t(colors);
    message.hasAlpha = image.channels > colors ? 1 : 0;
    message.inPlace = destination ? 0 : 1;
    if (destination) {
        if (ccInBuffer.size < needed2) {
            ccInBuffer.size = std::int32_t(needed2);
            ccInBuffer.mapSegment();
            message.destinationReopen = 1;
        }
        if (std::int64_t(ccInBuffer.mappedSize()) < needed2)
            return;
        CopyNameToField(ccInBuffer.name, message.destinationName);
    }
    const auto answer = request<msgColorCorrect, msgColorCorrectResponse>(message);
    // A failed conversion leaves what the caller had.
    if (answer->value != 0)
        return;
    if (!destination) {
        // Row by row, because the image's own row spacing can differ from the segment's.
        for (int r = 0; r < height; ++r)
            std::memcpy(image.PixelAddress(image.rect.x0, image.rect.y0 + r),
                        ccOutBuffer.data() + std::size_t(r) * std::size_t(row),
                        std::size_t(width) * std::size_t(image.pixelBytes));
    } else {
        // One block is enough here, so destination must hold width x 4 x height bytes.
        std::memcpy(destination, ccInBuffer.data(), std::size_t(needed2));
    }
}

bool RemoteHostAdapter::SetCurrentImage(int imageId, bool load) {
    // An image can become current only once it has parameters; a host record alone is not enough.
    if (!imageParameters.contains(imageId))
        return false;
    if (imageId != currentImageID) {
        currentImageID = imageId;
        // The old image's buffers go before the signal, so its receivers cannot meet them under
        // the new id.
        sourceBuffer.reset();
        sourceBuffer8.reset();
        emit currentImageChanged(imageId);
    }
    // Runs even when the id did not change, so a caller can first select an image and load it
    // later.
    if (load) {
        MakeSource8Bit();
        BuildImagePyramid();
    }
    return true;
}

void RemoteHostAdapter::SetImageParameters(int imageId, const ParameterMap& parameters) {
    // Parameters for an id without a host record are dropped silently.
    if (images.contains(imageId))
        imageParameters.insert(imageId, parameters);
}

ParameterMap RemoteHostAdapter::GetImageParameters(int imageId) {
    const auto it = imageParameters.constFind(imageId);
    if (it != imageParameters.cend())
        return it.value();
    // An image with no stored parameters gets a map with an empty "SEls" entry; it is not stored,
    // so SetCurrentImage still refuses that id.
    ParameterMap fresh;
    fresh.insert("SEls"_key, QVariantMap());
    return fresh;
}

QString RemoteHostAdapter::GetImagePath(int imageId) {
    const auto it = images.constFind(imageId);
    return it != images.cend() ? it->documentName : QString();
}

void RemoteHostAdapter::RemoveImages(const QList<int>& imageIds) {
    if (!sessionInfo || sessionInfo->canRemoveImages == 0)
        return;
    QList<int> removed;
    for (int id : imageIds) {
        // Unknown and repeated ids are skipped: for 7, 7, 9 with only 7 known, the signal carries
        // just 7.
        if (!images.contains(id))
            continue;
        images.remove(id);
        imageParameters.remove(id);
        imageSeeds.remove(id);
        removed.append(id);
    }
    // Sent once, after all maps are updated, and not at all when nothing was removed.
    if (!removed.isEmpty())
        emit FilesRemoved(removed);
}

}  // namespace pigmora
