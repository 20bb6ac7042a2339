// Reads JPEG and TIFF files into a KVImageBuffer and writes rendered buffers back.
//
// Only 3-channel RGB of 8 or 16 bits per channel. 16-bit samples are 0..65535 in files and
// 0..32768 in memory: floor((v * 32768 + 32768) / 65535) on load, (v * 65535 + 16384) >> 15 on
// save (and (v * 255 + 16384) >> 15 into an 8-bit JPEG). A reader remembers what it learned
// from the last file read (resolution, pixel format, TIFF compression, ICC profile, XMP packet,
// orientation) and a Save through the same object carries it into the new file. Images stored
// rotated (orientation 3, 6, 8) are turned upright on load and their orientation becomes 1.
//
// Save never damages an existing file: it writes the new file in a private folder beside the
// target and renames it into place only when it is complete (pixels and metadata), so the
// target may also be the source file; what a run killed while saving leaves beside a file,
// the next save there removes (TemporarySaveFolder). It refuses an output that is a symbolic link,
// not a regular file or read-only, and keeps the permission bits of a file it replaces. Only
// regular files are read: a FIFO or a device is refused before it is opened.
//
// Failures are ImageIOException (its message is for the user) or std::bad_alloc. One object
// is used on one thread (the GUI thread) at a time.
#pragma once

#include <memory>

#include <QObject>
#include <QString>
#include <QStringList>

#include "image/KVImageBuffer.h"
#include "imageio/FilePixelFormat.h"
#include "imageio/ImageIOException.h"
#include "imageio/ImageMetadata.h"

namespace pigmora {

class ImageIO : public QObject {
    Q_OBJECT
public:
    ImageIO();
    ~ImageIO() override;

    void Read(const QString& path);
    // Throws the error Save would give for outputPath's suffix, folder or present file, so a
    // batch can refuse an output before it renders.
    static void CheckOutput(const QString& outputPath);
    // An empty image writes outputImage. quality is the JPEG quality 0..1 (the batch passes
    // 0.9).
    void Save(const QString& sourcePath, const QString& outputPath,
              std::shared_ptr<KVImageBuffer> image, float quality);

    // The pixels of the last file read: rect (0, 0, width, height), 3 channels, 1 or 2 bytes
    // per channel.
    std::shared_ptr<KVImageBuffer> image;
    // What Save writes when given an empty image; filled by the stand-alone host adapter.
    std::shared_ptr<KVImageBuffer> outputImage;
    // File name of the last file read, without folder.
    QString fileName;
    // TIFF/EXIF numbering, 1 = upright; 1 after an automatic rotation.
    int orientation = 1;
    ImageMetadata xmp;
    quint32 profileSize = 0;
    std::shared_ptr<unsigned char[]> profile;
    // TIFF tag 259 of the last file read; 0 when the file has none (every JPEG).
    int tiffCompression = 1;
    double resolutionX = 72.0;
    double resolutionY = 72.0;
    FilePixelFormat pixelFormat = FilePixelFormat::Bgr24();
    // What the last successful Save left out of its file because the format cannot hold it,
    // one sentence each for the caller to report ("'<output>' was saved without its IPTC
    // block, …"); empty when it kept everything.
    QStringList leftOut;

private:
    void Decode(const QString& path);
    void TurnUpright();
};

}  // namespace pigmora
