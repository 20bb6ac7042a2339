#include "imageio/ImageIO.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include "image/ParallelFor.h"
#include "image/RenderException.h"
#include "imageio/ImageDecoder.h"
#include "imageio/ImageEncoder.h"
#include "imageio/SampleConversion.h"
#include "imageio/TemporarySaveFolder.h"
#include "platform/LargeBuffer.h"
#include "platform/RegularFile.h"

namespace pigmora {

namespace {

enum class Format { Jpeg, Tiff };

// The suffix decides, in lower case; anything else is refused before the file is touched.
Format FormatOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return Format::Jpeg;
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        return Format::Tiff;
    throw ImageIOException(ImageIOException::UnsupportedFormat);
}

constexpr auto kRetryPeriod = std::chrono::seconds(2);
constexpr auto kRetryPause = std::chrono::milliseconds(50);

bool IsPermanentOpenFailure(int error) {
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG;
}

// Another program may hold the file for a moment (a copy in progress); a missing file stays
// missing and a FIFO or device stays what it is, so those are refused at once.
void OpenPhoto(const QString& path, RegularFile& file) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        file.error = 0;
        OpenRegularFile(path, file);
        if (file.fd >= 0)
            return;
        if (file.notRegular || IsPermanentOpenFailure(file.error) ||
            std::chrono::steady_clock::now() - start >= kRetryPeriod)
            throw ImageIOException(ImageIOException::ReadFailed,
                                   ImageIOException::Cause(path, RegularFileProblem(file)));
        std::this_thread::sleep_for(kRetryPause);
    }
}

[[noreturn]] void RefuseOutput(const QString& path, const QString& reason) {
    throw ImageIOException(ImageIOException::WriteFailed, ImageIOException::Cause(path, reason));
}

// Large pixel buffers are first touched row by row; huge pages spare most of the page
// faults, which dominate the cost of filling a fresh buffer on some machines.
void AdviseHugePages(const KVImageBuffer& buffer) {
    const std::size_t bytes = std::size_t(buffer.rowBytes) * std::size_t(buffer.rect.Height());
    if (buffer.data && bytes >= std::size_t(8) << 20)
        pigmora::AdviseHugePages(buffer.data, bytes);
}

// Copies in the kernel where it can, else through a buffer. Returns false on any failure.
bool CopyFileContents(int from, int to) {
    for (;;) {
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, std::size_t(1) << 30, 0);
        if (n == 0)
            return true;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return false;
        break;
    }
    std::vector<unsigned char> chunk(std::size_t(1) << 20);
    for (;;) {
        const ssize_t n = ::read(from, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (WriteAllBytes(to, chunk.data(), std::size_t(n)) != 0)
            return false;
    }
}

template <typename T>
void TurnPixels(const KVImageBuffer& src, KVImageBuffer& dst, int orientation) {
    const int w = src.rect.Width();
    const int h = src.rect.Height();
    const int dw = dst.rect.Width();
    const int dh = dst.rect.Height();
    const int ds = dst.pixelBytes / int(sizeof(T));
    // Each output row is written by itself alone: large images go in bands over the threads.
    const auto rows = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            T* out = reinterpret_cast<T*>(dst.PixelAddress(0, y));
            for (int x = 0; x < dw; ++x, out += ds) {
                int sx = 0;
                int sy = 0;
                if (orientation == 3) {
                    sx = w - 1 - x;
                    sy = h - 1 - y;
                } else if (orientation == 6) {
                    sx = y;
                    sy = h - 1 - x;
                } else {
                    sx = w - 1 - y;
                    sy = x;
                }
                const T* in = reinterpret_cast<const T*>(src.PixelAddress(sx, sy));
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
        }
    };
    const Rect r(0, 0, dw, dh);
    if (r.Area() >= kParallelArea)
        ParallelForRows(r, 16, nullptr, rows);
    else
        rows(0, dh);
}

// Closed once, whichever way the save ends.
struct OwnedDescriptor {
    explicit OwnedDescriptor(int descriptor) : fd(descriptor) {}
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    ~OwnedDescriptor() { Close(); }
    void Close() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int fd;
};

int EncoderCompressionFor(int tiffCompression) {
    switch (tiffCompression) {
        case 1:
            return 1;
        case 8:
            return 6;
        default:
            return 4;
    }
}

// The mode the saved file gets: the replaced file's, else what the umask gives a new file
// (read without changing it, which would race with other threads).
mode_t ModeFor(const QString& target) {
    struct stat info {};
    if (::lstat(QFile::encodeName(target).constData(), &info) == 0)
        return info.st_mode & 07777;
    mode_t mask = 022;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    mask = mode_t(value);
            }
        }
    }
    return 0666 & ~mask;
}

}  // namespace

void ImageIO::CheckOutput(const QString& outputPath) {
    FormatOf(outputPath);
    const QFileInfo info(outputPath);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    struct stat status {};
    if (::stat(folder.constData(), &status) != 0)
        RefuseOutput(info.absolutePath(), QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(status.st_mode))
        RefuseOutput(info.absolutePath(), ImageIOText("not a folder"));
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        RefuseOutput(info.absolutePath(), QString::fromLocal8Bit(std::strerror(errno)));
    // The new file is renamed into place: a link would be replaced by it, or followed to a
    // file the user never named, so neither happens.
    const QByteArray name = QFile::encodeName(outputPath);
    if (::lstat(name.constData(), &status) != 0) {
        if (errno == ENOENT)
            return;
        RefuseOutput(outputPath, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (S_ISLNK(status.st_mode))
        RefuseOutput(outputPath, ImageIOText("a symbolic link"));
    if (!S_ISREG(status.st_mode))
        RefuseOutput(outputPath, ImageIOText("not a regular file"));
    // A file marked read-only stays as it is, also for a user whom the system would let write.
    if ((status.st_mode & 0222) == 0 || ::access(name.constData(), W_OK) != 0)
        RefuseOutput(outputPath, QString::fromLocal8Bit(std::strerror(EACCES)));
}

ImageIO::ImageIO() = default;
ImageIO::~ImageIO() = default;

void ImageIO::Read(const QString& path) {
    FormatOf(path);
    // Nothing of the previous file may survive into this one: a batch reuses one reader, and
    // a stale packet or profile would be written into the next file saved.
    image.reset();
    outputImage.reset();
    fileName = QFileInfo(path).fileName();
    orientation = 1;
    xmp.Clear();
    profileSize = 0;
    profile.reset();
    tiffCompression = 1;
    resolutionX = 72.0;
    resolutionY = 72.0;
    pixelFormat = FilePixelFormat::Bgr24();

    Decode(path);
    orientation = xmp.ReadFromFile(path);
    if (orientation == 3 || orientation == 6 || orientation == 8) {
        TurnUpright();
        orientation = 1;
    }
}

void ImageIO::Decode(const QString& path) {
    RegularFile file;
    OpenPhoto(path, file);
    FileByteSource bytes(file.fd, file.size);
    std::unique_ptr<ImageDecoder> decoder = OpenImageDecoder(bytes);
    const ImageFrame& frame = decoder->Frame();
    resolutionX = frame.resolutionX;
    resolutionY = frame.resolutionY;
    pixelFormat = frame.pixelFormat;
    tiffCompression = frame.tiffCompression;
    if (!frame.iccProfile.empty()) {
        std::shared_ptr<unsigned char[]> bytesOfProfile(new unsigned char[frame.iccProfile.size()]);
        std::memcpy(bytesOfProfile.get(), frame.iccProfile.data(), frame.iccProfile.size());
        profile = std::move(bytesOfProfile);
        profileSize = quint32(frame.iccProfile.size());
    }
    const int bytesPerChannel = frame.pixelFormat.bitsPerPixel / 8 / 3;
    auto pixels =
        std::make_shared<KVImageBuffer>(Rect(0, 0, frame.width, frame.height), bytesPerChannel, 3);
    // The decoder takes the buffer's pages as its data reach them (PixelRowPreparer): a header
    // that promises far more pixels than its file holds takes no more memory than the file.
    AdviseHugePages(*pixels);
    decoder->ReadPixels(*pixels);
    // Only a completely decoded image is handed out.
    image = std::move(pixels);
}

void ImageIO::TurnUpright() {
    const int w = image->rect.Width();
    const int h = image->rect.Height();
    const Rect turned = orientation == 3 ? Rect(0, 0, w, h) : Rect(0, 0, h, w);
    auto result = std::make_shared<KVImageBuffer>(turned, image->bytesPerChannel, image->channels);
    AdviseHugePages(*result);
    if (image->bytesPerChannel == 2)
        TurnPixels<std::uint16_t>(*image, *result, orientation);
    else
        TurnPixels<unsigned char>(*image, *result, orientation);
    image = std::move(result);
}

void ImageIO::Save(const QString& sourcePath, const QString& outputPath,
                   std::shared_ptr<KVImageBuffer> toWrite, float quality) {
    if (!toWrite)
        toWrite = outputImage;
    const Format format = FormatOf(outputPath);
    if (!toWrite || !toWrite->data)
        throw ImageIOException(ImageIOException::IOError);
    if (toWrite->bytesPerChannel != 1 && toWrite->bytesPerChannel != 2)
        throw ImageIOException(ImageIOText("Unsupported Bit Depth."));
    if (toWrite->channels < 3)
        throw ImageIOException(ImageIOException::NotRgb);
    const QString suffix = QFileInfo(outputPath).suffix().toLower();

    // The source's metadata is read from a private copy, so that the output may replace the
    // source. The copy is owner-only and uniquely named, where no other user can plant or
    // read it.
    std::unique_ptr<QTemporaryFile> sourceCopy;
    std::unique_ptr<FileByteSource> sourceBytes;
    std::unique_ptr<ImageDecoder> source;
    if (QFileInfo(sourcePath).isFile()) {
        sourceCopy = std::make_unique<QTemporaryFile>(
            QDir::tempPath() + QStringLiteral("/corvane_tmp_image_XXXXXX.") + suffix);
        RegularFile original;
        OpenRegularFile(sourcePath, original);
        // The cause (a full or missing temporary folder, an unreadable photo) ends the message.
        int cause = 0;
        errno = 0;
        if (!sourceCopy->open())
            cause = errno != 0 ? errno : EIO;
        else if (original.fd < 0)
            cause = original.error != 0 ? original.error : EIO;
        else if (!CopyFileContents(original.fd, int(sourceCopy->handle())))
            cause = errno != 0 ? errno : EIO;
        if (cause != 0)
            throw ImageIOException(
                ImageIOException::WriteFailed,
                ImageIOText("Unable to copy original image %1 to tmp directory: %2")
                        .arg(sourcePath, sourceCopy->fileName().isEmpty()
                                             ? sourceCopy->fileTemplate()
                                             : sourceCopy->fileName()) +
                    QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(cause)));
        sourceBytes = std::make_unique<FileByteSource>(int(sourceCopy->handle()),
                                                       std::uint64_t(sourceCopy->size()));
        source = OpenImageDecoder(*sourceBytes);
    }

    CheckOutput(outputPath);
    leftOut.clear();
    QStringList omitted;
    EncodeSettings settings;
    settings.outputPath = outputPath;
    settings.leftOut = &omitted;

    // Written in a locked folder of its own beside the target and renamed over it only when
    // complete: a failure at any step leaves the old file as it was, and what a run killed
    // meanwhile leaves there, the next save beside it removes. The name keeps the suffix for
    // the XMP toolkit.
    TemporarySaveFolder::RemoveLeftovers(QFileInfo(outputPath).absolutePath());
    TemporarySaveFolder scratch(outputPath);
    const QByteArray newFile = QFile::encodeName(scratch.FilePath());
    const int fd = scratch.FilePath().isEmpty()
                       ? -1
                       : ::open(newFile.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = scratch.Error() != 0 ? scratch.Error() : errno;
        throw ImageIOException(ImageIOException::WriteFailed,
                               WriteDetail(settings, "Cannot create filestream. Error code: %1.",
                                           error != 0 ? error : -1));
    }
    OwnedDescriptor output{fd};

    settings.resolutionX = resolutionX;
    settings.resolutionY = resolutionY;
    settings.orientation = orientation;
    settings.tiffCompressionMethod = EncoderCompressionFor(tiffCompression);
    settings.jpegQuality = quality;
    settings.source = source ? &source->Frame() : nullptr;
    pixelFormat = format == Format::Jpeg ? WriteJpeg(fd, *toWrite, settings)
                                         : WriteTiff(fd, *toWrite, settings);
    output.Close();

    // Only now is the copy of the source no longer needed.
    source.reset();
    sourceBytes.reset();
    sourceCopy.reset();

    // The photographer's creator, rights and description are part of the result: a file
    // without them is a failed save.
    QString problem;
    if (!xmp.WriteToFile(scratch.FilePath(), orientation, &problem)) {
        const QString step = ImageIOText("Cannot write metadata. Error code: %1.").arg(-1);
        throw ImageIOException(
            ImageIOException::WriteFailed,
            problem.isEmpty()
                ? WriteDetail(settings, "Cannot write metadata. Error code: %1.", -1)
                : step + QLatin1Char(' ') + ImageIOException::Cause(outputPath, problem));
    }
    // After the XMP step, which may have replaced the file with one of its own.
    ::chmod(newFile.constData(), ModeFor(outputPath));

    if (const int error = scratch.Commit(); error != 0)
        throw ImageIOException(
            ImageIOException::WriteFailed,
            WriteDetail(settings, "Cannot commit encoder. Error code: %1.", error));
    for (const QString& what : omitted)
        leftOut << ImageIOText("'%1' was saved without %2.").arg(outputPath, what);
}

}  // namespace pigmora
