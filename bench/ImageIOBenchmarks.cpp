// Loading and saving image files through ImageIO, beside libjpeg-turbo's djpeg and cjpeg and
// libtiff's tiffcp doing the same work on the same files in the same run. The inputs are the
// largest test photo resampled to 12 and 24 megapixels. Peer timings and the ratio go to
// stderr; the harness line is ImageIO's load plus save. The pixel-limit cases decode the same
// file with the decoder's size and layout checks and without them (limit 0). The JPEG cases
// run on one thread and on all.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "bench/Bench.h"
#include "bench/BenchPhoto.h"
#include "image/ImageImpl.h"
#include "imageio/ByteSource.h"
#include "imageio/ImageDecoder.h"
#include "imageio/ImageIO.h"

namespace pigmora::bench {
namespace {

enum class FileKind { Jpeg, Tiff16, Tiff16Lzw };

const char* KindName(FileKind k) {
    return k == FileKind::Jpeg ? "jpeg" : k == FileKind::Tiff16 ? "tiff16" : "tiff16-lzw";
}

template <typename T>
std::shared_ptr<KVImageBuffer> BufferOf(const std::shared_ptr<Image<T>>& image) {
    return std::shared_ptr<KVImageBuffer>(image, &image->buffer);
}

// The peer programs of a kind of file, each with the Debian package that has it.
struct Peer {
    const char* program;
    const char* package;
};

std::vector<Peer> PeersOf(FileKind kind) {
    if (kind == FileKind::Jpeg)
        return {{"djpeg", "libjpeg-turbo-progs"}, {"cjpeg", "libjpeg-turbo-progs"}};
    return {{"tiffcp", "libtiff-tools"}};
}

// Looked up before anything is made or timed, so that a machine without them hears which
// program is missing and where it comes from, not only that a run failed.
void RequirePeers(FileKind kind) {
    for (const Peer& peer : PeersOf(kind))
        if (QStandardPaths::findExecutable(peer.program).isEmpty())
            throw std::runtime_error(std::string(peer.program) +
                                     " is not installed: the imageio cases time it beside "
                                     "ImageIO (Debian package " +
                                     peer.package + ", which scripts/setup.sh installs)");
}

void RunPeer(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForStarted(-1))
        throw std::runtime_error(program.toStdString() +
                                 " cannot be started: " + p.errorString().toStdString());
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(program.toStdString() +
                                 " failed: " + p.readAllStandardError().toStdString());
}

struct TempFolder {
    QString dir = QDir::tempPath() +
                  QStringLiteral("/pigmora-bench-io-%1").arg(QCoreApplication::applicationPid());
    TempFolder() { QDir().mkpath(dir); }
    ~TempFolder() { QDir(dir).removeRecursively(); }
};

// The photo resampled to the given size, saved in the given kind; returns its size.
Rect MakeInput(const std::string& photo, FileKind kind, double megapixels, const QString& input) {
    auto source = LoadPhoto8(photo);
    const double scale = std::sqrt(megapixels * 1e6 / double(source->GetRect().Area()));
    const Rect size(0, 0, int(std::lround(source->Width() * scale)),
                    int(std::lround(source->Height() * scale)));
    auto resized = std::make_shared<Image<unsigned char>>(source->format, size);
    resized->ResampleFrom(*source, source->GetRect(), size, 1);
    source.reset();

    ImageIO writer;
    if (kind == FileKind::Jpeg) {
        writer.Save({}, input, BufferOf(resized), 0.9f);
    } else {
        auto deep = std::make_shared<Image<unsigned short>>(resized->format, size);
        for (int y = 0; y < size.y1; ++y) {
            const unsigned char* s = resized->PixelPointer(0, y);
            unsigned short* d = deep->PixelPointer(0, y);
            for (int i = 0; i < size.x1 * 3; ++i)
                d[i] = static_cast<unsigned short>((s[i] * 32768 + 127) / 255);
        }
        writer.tiffCompression = kind == FileKind::Tiff16Lzw ? 5 : 1;
        writer.Save({}, input, BufferOf(deep), 0.9f);
    }
    return size;
}

CaseResult LoadAndSave(const std::string& photo, int, int repeat, FileKind kind,
                       double megapixels) {
    RequirePeers(kind);
    TempFolder folder;
    const QString& dir = folder.dir;
    const QString suffix = kind == FileKind::Jpeg ? "jpg" : "tif";
    const QString input = dir + "/input." + suffix;
    const QString output = dir + "/output." + suffix;
    const Rect size = MakeInput(photo, kind, megapixels, input);

    const double mp = double(size.Area()) / 1e6;
    const CaseResult ours = Time(mp, repeat, [&] {
        ImageIO io;
        io.Read(input);
        io.Save(input, output, io.image, 0.9f);
    });
    const CaseResult peers = Time(mp, repeat, [&] {
        if (kind == FileKind::Jpeg) {
            const QString ppm = dir + "/peer.ppm";
            RunPeer("djpeg", {"-outfile", ppm, input});
            RunPeer("cjpeg", {"-quality", "90", "-outfile", dir + "/peer.jpg", ppm});
        } else {
            RunPeer("tiffcp", {"-c", kind == FileKind::Tiff16Lzw ? "lzw:2" : "none", input,
                               dir + "/peer.tif"});
        }
    });
    std::fprintf(stderr,
                 "imageio/%s/%.0fmp %dx%d: ImageIO load+save %.3f s, %s %.3f s, ratio %.2f\n",
                 KindName(kind), megapixels, size.x1, size.y1, ours.seconds,
                 kind == FileKind::Jpeg ? "djpeg+cjpeg" : "tiffcp", peers.seconds,
                 ours.seconds / peers.seconds);
    return ours;
}

// Decoding a file whole with the given pixel limit (0: none) from an open file.
void Decode(const QString& path, std::uint64_t maxPixels) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open " + path.toStdString());
    FileByteSource bytes(file.handle(), std::uint64_t(file.size()));
    auto decoder = OpenImageDecoder(bytes, maxPixels);
    const ImageFrame& frame = decoder->Frame();
    KVImageBuffer pixels(Rect(0, 0, frame.width, frame.height), frame.pixelFormat.bitsPerPixel / 24,
                         3);
    decoder->ReadPixels(pixels);
}

CaseResult PixelLimit(const std::string& photo, int repeat, FileKind kind) {
    TempFolder folder;
    const QString input = folder.dir + (kind == FileKind::Jpeg ? "/input.jpg" : "/input.tif");
    const Rect size = MakeInput(photo, kind, 24.0, input);
    const double mp = double(size.Area()) / 1e6;
    // Taken in turns, each first every other time, so that a busy moment of the machine and
    // the order cost both alike.
    CaseResult checked{mp, 1e30};
    CaseResult unchecked{mp, 1e30};
    for (int i = 0; i < std::max(repeat, 2); ++i) {
        for (const bool withChecks : {i % 2 == 0, i % 2 != 0}) {
            const CaseResult r =
                Time(mp, 1, [&] { Decode(input, withChecks ? kMaxPhotoPixels : 0); });
            CaseResult& best = withChecks ? checked : unchecked;
            if (r.seconds < best.seconds)
                best = r;
        }
    }
    std::fprintf(stderr,
                 "imageio/pixel-limit/%s/24mp %dx%d: with the checks %.3f s, without %.3f s, "
                 "ratio %.3f\n",
                 KindName(kind), size.x1, size.y1, checked.seconds, unchecked.seconds,
                 checked.seconds / unchecked.seconds);
    return checked;
}

struct Registrar {
    Registrar() {
        const std::string photo =
            std::string(PIGMORA_TESTDATA_DIR) + "/large/seeding_by_Clements_Engelhardt.jpg";
        for (FileKind kind : {FileKind::Jpeg, FileKind::Tiff16, FileKind::Tiff16Lzw}) {
            for (double megapixels : {12.0, 24.0}) {
                // A JPEG is read and written in strips over the threads: on one and on all,
                // which gives the seconds that do not shrink with threads.
                for (int threads : {1, 0}) {
                    if (threads == 0 && kind != FileKind::Jpeg)
                        continue;
                    Register({std::string("imageio/") + KindName(kind) + "/" +
                                  std::to_string(int(megapixels)) + "mp",
                              photo, threads,
                              [kind, megapixels](const std::string& p, int t, int r) {
                                  return LoadAndSave(p, t, r, kind, megapixels);
                              }});
                }
            }
        }
        for (FileKind kind : {FileKind::Jpeg, FileKind::Tiff16Lzw}) {
            Register({std::string("imageio/pixel-limit/") + KindName(kind) + "/24mp", photo, 1,
                      [kind](const std::string& p, int, int r) { return PixelLimit(p, r, kind); }});
        }
    }
} registrar;

}  // namespace
}  // namespace pigmora::bench
