/*
 * Answers the pixel, colour and per-image requests of the filter from image files. SetCurrentImage
 * reads a file into a fresh reader and installs it; for interactive use it also makes the 8-bit
 * display image from which the pyramid is built. ReadPyramidPixels scales from a pyramid level if
 * it can, else it falls back to ReadScaledInputPixels, which in turn uses ReadInputPixels at full
 * size. WriteOutputPixels collects rendered areas in the output image of the same reader. The
 * methods that take an image ID share records_, and a running pyramid build must be stopped before
 * the pixels it reads are replaced.
 */
#include "app/StandaloneHostAdapter.h"
#include "remotehost/HostColorDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QMessageBox>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <new>

#include "app/BaseGraphicsApplication.h"
#include "filter/GeneralFilter.h"
#include "image/ColorConversion.h"
#include "image/ImageResize.h"
#include "image/RandomGenerator.h"
#include "imageio/ImageIO.h"
#include "platform/FileIdentity.h"

namespace pigmora {

namespace {

// Texts are translated in the context the translations use for this class.
QString Tr(const char* text) {
    return QCoreApplication::translate("StandaloneHostAdapter", text);
}

// Four channels give RGBA; any other count is treated as RGB.
PixelFormat FormatForChannels(int channels) {
    return channels == 4 ? PixelFormat::RGBA() : PixelFormat::RGB();
}

// The overlap of source and dest copied row by row as whole destination pixels.
void CopyOverlap(const KVImageBuffer& source, KVImageBuffer& dest) {
    // Both rects are in the same image coordinates, and destination pixels outside the overlap
    // keep their values. Example: source columns 0 to 99 and destination columns 80 to 119 copy
    // columns 80 to 99.
    const Rect overlap = dest.rect.Intersected(source.rect);
    if (overlap.IsEmpty())
        return;
    // The length is counted in destination pixels, so source and dest must have the same pixel
    // size. Callers compare the formats before they come here, because a mismatch would make
    // memcpy read the wrong bytes.
    const std::size_t rowLength = std::size_t(dest.pixelBytes) * std::size_t(overlap.Width());
    for (int y = overlap.y0; y < overlap.y1; ++y) {
        std::memcpy(dest.PixelAddress(overlap.x0, y), source.PixelAddress(overlap.x0, y),
                    rowLength);
    }
}

}  // namespace

StandaloneHostAdapter::StandaloneHostAdapter() {
    // The pyramid's signal is passed on through the PyramidCompleted slot as ImagePyramidDone, so
    // listeners need not know the pyramid itself.
    connect(&pyramid_, &ImagePyramid::PyramidCompleted, this,
            &StandaloneHostAdapter::PyramidCompleted);
}

StandaloneHostAdapter::~StandaloneHostAdapter() {
    // Members are destroyed in reverse order of declaration, so the images would go before
    // pyramid_. The build has to end here, while the pixels it reads still exist.
    pyramid_.CancelAndWait();
}

void StandaloneHostAdapter::ShowWarning(const QString& text) {
    QMessageBox::warning(nullptr, BaseGraphicsApplication::ProductName(), text, QMessageBox::Ok,
                         QMessageBox::NoButton);
}

int StandaloneHostAdapter::GetBytesPerChannel() {
    return currentImage_ ? currentImage_->bytesPerChannel : 1;
}

Rect StandaloneHostAdapter::GetDocumentRect() {
    return currentImage_ ? currentImage_->rect : Rect(0, 0, 0, 0);
}

QString StandaloneHostAdapter::GetCurrentImageName() {
    return currentReader_ ? currentReader_->fileName : QString();
}

Rect StandaloneHostAdapter::GetImageRect() {
    return GetDocumentRect();
}

Rect StandaloneHostAdapter::GetFilterRect() {
    return GetDocumentRect();
}

// Files bring no mask, so the buffer is filled as fully selected, whatever rect is asked for. The
// first row is written pixel by pixel and then copied to the rows below. An empty buffer counts as
// success; a depth other than 1 or 2 bytes is an error.
KVResult StandaloneHostAdapter::ReadMask(const Rect&, KVImageBuffer& mask) {
    if (mask.bytesPerChannel != 1 && mask.bytesPerChannel != 2)
        return KVResult::Error;
    if (mask.rect.IsEmpty())
        return KVResult::Success;
    const int width = mask.rect.Width();
    unsigned char* first = mask.PixelAddress(mask.rect.x0, mask.rect.y0);
    if (mask.bytesPerChannel == 1) {
        for (int x = 0; x < width; ++x)
            first[std::size_t(x) * mask.pixelBytes] = 255;
    } else {
        for (int x = 0; x < width; ++x) {
            // Full strength in 16-bit images is 32768, not 65535.
            const unsigned short full = 32768;
            std::memcpy(first + std::size_t(x) * mask.pixelBytes, &full, sizeof full);
        }
    }
    const std::size_t rowLength = std::size_t(mask.pixelBytes) * std::size_t(width);
    for (int y = mask.rect.y0 + 1; y < mask.rect.y1; ++y)
        std::memcpy(mask.PixelAddress(mask.rect.x0, y), first, rowLength);
    return KVResult::Success;
}

// Fills the part of dest that lies inside the current image, at full size. Channel counts must
// match; depth may stay the same or go from 16 to 8 bits, and the opposite direction is an error.
KVResult StandaloneHostAdapter::ReadInputPixels(KVImageBuffer& dest) {
    // The local pointer keeps the buffer alive for the whole read.
    const std::shared_ptr<KVImageBuffer> image = currentImage_;
    if (!image || dest.channels != image->channels)
        return KVResult::Error;
    if (dest.bytesPerChannel == image->bytesPerChannel) {
        CopyOverlap(*image, dest);
        return KVResult::Success;
    }
    if (dest.bytesPerChannel == 1 && image->bytesPerChannel == 2) {
        const PixelFormat format = GetPixelFormat(image);
        Image<unsigned short> source(format, *image);
        Image<unsigned char> target(format, dest);
        source.CopyTo8Bit(target);
        return KVResult::Success;
    }
    return KVResult::Error;
}

// Reads the image as if it were scaled to scaledSize, with dest placed in those scaled
// coordinates. If the size equals that of the image, no scaling is needed and ReadInputPixels does
// the work.
KVResult StandaloneHostAdapter::ReadScaledInputPixels(KVImageBuffer& dest,
                                                      const IntPoint& scaledSize) {
    const std::shared_ptr<KVImageBuffer> image = currentImage_;
    if (!image || dest.channels != image->channels)
        return KVResult::Error;
    const Rect imageRect = image->rect;
    if (imageRect.Width() == scaledSize.x && imageRect.Height() == scaledSize.y)
        return ReadInputPixels(dest);
    const PixelFormat format = GetPixelFormat(image);
    const Rect target(0, 0, scaledSize.x, scaledSize.y);
    KVResult ignored;
    if (dest.bytesPerChannel == image->bytesPerChannel) {
        ImageResize::ScaleParallel(ignored, dest, *image, image->bytesPerChannel, format, imageRect,
                                   target, 1, QThread::idealThreadCount());
        return KVResult::Success;
    }
    if (dest.bytesPerChannel == 1 && image->bytesPerChannel == 2) {
        // The scaler takes a single depth for both buffers, so a 16-bit image is first reduced as
        // a whole to a temporary 8-bit one. This costs a full-size buffer on each call, even for a
        // small dest.
        KVImageBuffer eight(imageRect, 1, image->channels);
        Image<unsigned short> source(format, *image);
        Image<unsigned char> reduced(format, eight);
        source.CopyTo8Bit(reduced);
        ImageResize::ScaleParallel(ignored, dest, eight, 1, format, imageRect, target, 1,
                                   QThread::idealThreadCount());
        return KVResult::Success;
    }
    return KVResult::Error;
}

KVResult StandaloneHostAdapter::ReadPyramidPixels(Image<unsigned char>& dest,
                                                  const IntPoint& scaledSize,
                                                  bool useReducedCopies) {
    if (dest.GetRect().IsEmpty())
        return KVResult::Success;
    // Without pyramid levels, or if the caller declines reduced copies, the pixels come from the
    // full image instead. Levels hold 8-bit data, which is why the scale below runs with one byte
    // per channel.
    if (pyramid_.LevelCount() > 0 && useReducedCopies) {
        const Rect zoomed(0, 0, scaledSize.x, scaledSize.y);
        const ImagePyramid::Level level = pyramid_.GetLevelFor(zoomed);
        KVResult ignored;
        ImageResize::ScaleParallel(ignored, dest.buffer, level->buffer, 1, GetPixelFormat(nullptr),
                                   level->GetRect(), zoomed, 1, QThread::idealThreadCount());
        return KVResult::Success;
    }
    return ReadScaledInputPixels(dest.buffer, scaledSize);
}

// Takes one rendered area and merges it into the reader's output image, so a picture can be
// delivered in several calls. An area beyond the image is clipped by CopyOverlap.
KVResult StandaloneHostAdapter::WriteOutputPixels(const KVImageBuffer& rendered) {
    if (!currentReader_ || !currentReader_->image)
        return KVResult::Error;
    try {
        // A reference, so the buffer allocated below is stored in the reader and found again by
        // the next call. It gets the rect, depth and channels of the loaded image.
        std::shared_ptr<KVImageBuffer>& output = currentReader_->outputImage;
        const KVImageBuffer& loaded = *currentReader_->image;
        if (!output) {
            output = std::make_shared<KVImageBuffer>(loaded.rect, loaded.bytesPerChannel,
                                                     loaded.channels);
        }
        if (rendered.pixelBytes != output->pixelBytes)
            return KVResult::Error;
        CopyOverlap(rendered, *output);
    } catch (...) {
        // The allocation above is the expected source of an exception; whatever is thrown is
        // reported as lack of memory.
        return KVResult::OutOfMemory;
    }
    return KVResult::Success;
}

// A null buffer means the current image; if there is none either, the answer is RGB.
PixelFormat StandaloneHostAdapter::GetPixelFormat(const std::shared_ptr<KVImageBuffer>& buffer) {
    const KVImageBuffer* b = buffer ? buffer.get() : currentImage_.get();
    return FormatForChannels(b ? b->channels : 3);
}

// Converts one colour of four components. Equal spaces copy it, RGB goes to grey and CMYK to RGB;
// for other pairs target is left untouched.
void StandaloneHostAdapter::ConvertColor(int sourceSpace, const short* source, int targetSpace,
                                         short* target) {
    if (sourceSpace == targetSpace) {
        std::copy(source, source + 4, target);
    } else if (sourceSpace == kColorSpaceRGB && targetSpace == kColorSpaceGray) {
        // Adding 1 before the division by 3 rounds to the nearest value: a sum of 61 gives 20, a
        // sum of 62 gives 21. The grey is repeated in all four components.
        const short grey = short((int(source[0]) + int(source[1]) + int(source[2]) + 1) / 3);
        std::fill(target, target + 4, grey);
    } else if (sourceSpace == kColorSpaceCMYK && targetSpace == kColorSpaceRGB) {
        // CMYK components are stored inverted: 255 means no ink and becomes 0.0, 0 means full ink
        // and becomes 1.0, and 51 becomes 0.8.
        double cmyk[4];
        for (int i = 0; i < 4; ++i)
            cmyk[i] = (255.0 - source[i]) / 255.0;
        double rgb[3];
        CmykToRgb(cmyk, rgb);
        // The cast cuts off the fraction, so 0.5 becomes 127.
        for (int i = 0; i < 3; ++i)
            target[i] = short(rgb[i] * 255.0);
        target[3] = 255;
    }
}

KVResult StandaloneHostAdapter::PickColor(int& space, short* components) {
    return PickColorWithDialog(space, components);
}

// A fixed grey serves as foreground, and a darker one as background below. Three components are
// written; a fourth keeps the caller's value.
void StandaloneHostAdapter::GetForegroundColor(int& space, short* components) {
    space = kColorSpaceRGB;
    std::fill(components, components + 3, short(170));
}

void StandaloneHostAdapter::GetBackgroundColor(int& space, short* components) {
    space = kColorSpaceRGB;
    std::fill(components, components + 3, short(85));
}

void StandaloneHostAdapter::ColorCorrectForDisplay(KVImageBuffer& preview) {
    if (!currentReader_)
        return;
    // Stays empty when the file carries no profile; Apply is called in either case.
    QByteArray profile;
    if (currentReader_->profile && currentReader_->profileSize > 0) {
        profile = QByteArray(reinterpret_cast<const char*>(currentReader_->profile.get()),
                             qsizetype(currentReader_->profileSize));
    }
    colorCorrection_.Apply(preview, profile);
}

// Makes an image current, or returns false for an unknown ID or an unreadable file. Without
// interactive there is no warning box, no display image and no pyramid build, which spares that
// work when nothing is shown.
bool StandaloneHostAdapter::SetCurrentImage(int imageId, bool interactive) {
    if (!records_.contains(imageId))
        return false;
    // A copy, because RemoveImages deletes the record while the path is still needed for the
    // warning.
    const QString path = records_.value(imageId).path;
    // The file is read into a separate reader, so a failure leaves the present image and its
    // reader in place.
    auto reader = std::make_shared<ImageIO>();
    try {
        reader->Read(path);
    } catch (const ImageIOException& e) {
        RemoveImages({imageId});
        if (interactive)
            ShowWarning(Tr("Unable to load '%1': %2").arg(path, e.MessageAbout(path)));
        return false;
    } catch (const std::bad_alloc&) {
        RemoveImages({imageId});
        if (interactive)
            ShowWarning(Tr("Unable to load '%1': Ran out of memory.").arg(path));
        return false;
    } catch (...) {
        RemoveImages({imageId});
        if (interactive)
            ShowWarning(
                Tr("Unable to load '%1'. Please verify that it is a valid TIFF image.").arg(path));
        return false;
    }
    currentImageId_ = imageId;
    // The build reads the old display image, so it must have stopped before that image is
    // released.
    DestroyImagePyramid();
    // The display image may view the old pixels; it goes before they do.
    displayImage_.reset();
    currentReader_ = reader;
    currentImage_ = reader->image;
    if (interactive) {
        const PixelFormat format = GetPixelFormat(nullptr);
        const Rect rect = GetImageRect();
        if (currentImage_->bytesPerChannel == 1) {
            displayImage_ = std::make_shared<Image<unsigned char>>(format, *currentImage_);
        } else {
            // A 16-bit file needs a display image with pixels of its own, reduced to 8 bits; the
            // 8-bit case above wraps the loaded buffer.
            auto display = std::make_shared<Image<unsigned char>>(format, rect);
            Image<unsigned short> source(format, *currentImage_);
            Image<unsigned short>::CopyRectTo8Bit(source, *display, rect);
            displayImage_ = display;
        }
        BuildImagePyramid();
    }
    return true;
}

void StandaloneHostAdapter::SetImageParameters(int imageId, const ParameterMap& parameters) {
    auto it = records_.find(imageId);
    if (it != records_.end())
        it->parameters = parameters;
}

// A known image returns its own map even if that is empty, which lets callers detect that it has
// no settings yet. The global parameters are returned for unknown IDs.
ParameterMap StandaloneHostAdapter::GetImageParameters(int imageId) {
    auto it = records_.constFind(imageId);
    if (it != records_.cend())
        return it->parameters;
    GeneralFilter* general = GeneralFilter::Instance();
    return general ? general->parameters : ParameterMap();
}

// An unknown ID gives an empty path, from which callers can tell that the record is gone.
QString StandaloneHostAdapter::GetImagePath(int imageId) {
    return records_.value(imageId).path;
}

int StandaloneHostAdapter::GetImageSeed(int imageId) {
    return records_.value(imageId).seed;
}

// Reads a file without touching the current image. The format is set on success only; on failure
// the record is dropped, the user is warned and null is returned.
std::shared_ptr<KVImageBuffer> StandaloneHostAdapter::LoadImage(int imageId, PixelFormat& format) {
    if (!records_.contains(imageId))
        return nullptr;
    const QString path = GetImagePath(imageId);
    try {
        ImageIO reader;
        reader.Read(path);
        // Shared ownership lets the pixels outlive the local reader.
        std::shared_ptr<KVImageBuffer> image = reader.image;
        format = FormatForChannels(image->channels);
        return image;
    } catch (const ImageIOException& e) {
        RemoveImages({imageId});
        ShowWarning(Tr("Unable to load '%1': %2").arg(path, e.MessageAbout(path)));
    } catch (...) {
        RemoveImages({imageId});
        ShowWarning(Tr("Unable to load '%1'").arg(path));
    }
    return nullptr;
}

// Drops the records and announces just those IDs that existed; if there were none, no signal is
// sent. The loaded current image is not released here.
void StandaloneHostAdapter::RemoveImages(const QList<int>& imageIds) {
    QList<int> removed;
    for (int id : imageIds) {
        if (records_.remove(id) > 0)
            removed.append(id);
    }
    if (!removed.isEmpty())
        emit FilesRemoved(removed);
}

void StandaloneHostAdapter::AddFiles(const QStringList& paths) {
    RandomGenerator random;
    QList<int> added;
    // A photo already open is not opened again (a second start with it, a drop of its folder):
    // the batch would render it twice onto one result. It is announced under its own ID, so
    // the window shows it.
    QHash<QString, int> open;
    for (auto it = records_.cbegin(); it != records_.cend(); ++it)
        open.insert(FileIdentity(it.value().path), it.key());
    for (const QString& path : paths) {
        const QString identity = FileIdentity(path);
        if (const auto found = open.constFind(identity); found != open.cend()) {
            if (!added.contains(found.value()))
                added.append(found.value());
            continue;
        }
        // Entering the new file at once also catches duplicates within the same call: for A, B, A
        // starting at ID 0, the announced list is 0, 1.
        open.insert(identity, nextImageId_);
        ImageFileRecord record;
        record.path = path;
        // Drawn once and kept in the record, so GetImageSeed gives the same value each time for an
        // image.
        record.seed = random.NextInt(2147483647);
        records_.insert(nextImageId_, record);
        added.append(nextImageId_);
        ++nextImageId_;
    }
    emit FilesAdded(added);
}

void StandaloneHostAdapter::BuildImagePyramid() {
    // There is no display image after a switch that was not interactive, and then nothing is
    // built.
    if (displayImage_)
        pyramid_.Build(displayImage_, nullptr);
}

void StandaloneHostAdapter::DestroyImagePyramid() {
    pyramid_.CancelAndWait();
}

void StandaloneHostAdapter::PyramidCompleted() {
    emit ImagePyramidDone();
}

void StandaloneHostAdapter::onOK() {
    // The IDs are the keys of a QMap, so they are sent in ascending order, which is the order of
    // adding.
    emit RenderFiles(GetImageIDs());
}

void StandaloneHostAdapter::onCancel() {
    emit exitApplication();
}

void StandaloneHostAdapter::onFinishedRendering(int, int) {}

}  // namespace pigmora
