// Small JPEG and TIFF files made and inspected with libjpeg and libtiff directly, so that the
// reader meets files it did not write itself: any channel count, depth, compression, plane
// layout, orientation tag, resolution, ICC profile and marker.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

// Readable failure output for QString values.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace pigmora::test {

using SampleFunction = std::function<std::uint32_t(int x, int y, int c)>;

// A distinct value for every sample of a small image, within maxValue.
SampleFunction DistinctSamples(std::uint32_t maxValue);
// Smooth 8-bit gradients with a hashed grain: every coefficient of a block in use.
SampleFunction GrainedSamples();

struct TiffOptions {
    int width = 7;
    int height = 5;
    int samplesPerPixel = 3;
    int bitsPerSample = 8;
    int photometric = 2;  // RGB
    int compression = 1;
    int sampleFormat = 1;      // unsigned integer
    int orientation = 0;       // 0: no tag
    double resolutionX = 0.0;  // 0: no tags
    double resolutionY = 0.0;
    int resolutionUnit = 2;  // inch
    int rowsPerStrip = 2;    // JPEG: 16 unless a multiple of 16
    bool separatePlanes = false;
    bool tiled = false;
    int tileSize = 16;  // width and length of a tile, a multiple of 16
    std::vector<unsigned char> icc;
    std::vector<std::pair<int, std::string>> textTags;
    std::vector<unsigned char> iptc;  // tag 33723
    SampleFunction sample = DistinctSamples(255);
};
void WriteTiffFile(const QString& path, const TiffOptions& recipe);

struct TiffContents {
    int width = 0;
    int height = 0;
    int bitsPerSample = 0;
    int compression = 0;
    int orientation = 0;  // 0: no tag
    float resolutionX = 0.0f;
    float resolutionY = 0.0f;
    std::vector<unsigned char> icc;
    std::vector<unsigned char> iptc;
    std::vector<std::uint16_t> samples;  // 3 per pixel, row by row, as stored
    std::string text(int tag) const;
    std::vector<std::pair<int, std::string>> textTags;
    std::uint32_t At(int x, int y, int c) const {
        return samples[(std::size_t(y) * width + x) * 3 + c];
    }
};
TiffContents ReadTiffFile(const QString& path);
// A text tag of the EXIF IFD of a TIFF file; nullopt when the file has none or lacks it.
std::optional<std::string> TiffExifText(const QString& path, int tag);

struct JpegOptions {
    int width = 7;
    int height = 5;
    int components = 3;  // 1 grey, 3 RGB, 4 CMYK
    int quality = 100;
    std::optional<int> exifOrientation;
    std::vector<unsigned char> icc;
    int densityUnit = 0;
    int densityX = 1;
    int densityY = 1;
    std::vector<std::pair<int, std::vector<unsigned char>>> markers;
    SampleFunction sample = DistinctSamples(255);
    // The first component's sampling (the others 1 x 1), progressive scans (the first
    // `progressiveScans` of the library's simple script when not 0, which leaves bits of the
    // coefficients unsent) and a restart interval in MCU rows.
    int hSampling = 1;
    int vSampling = 1;
    bool progressive = false;
    int progressiveScans = 0;
    int restartRows = 0;
};
QByteArray JpegBytes(const JpegOptions& recipe);
void WriteJpegFile(const QString& path, const JpegOptions& recipe);

struct JpegContents {
    int width = 0;
    int height = 0;
    int components = 0;
    int densityUnit = 0;
    int densityX = 0;
    int densityY = 0;
    std::optional<int> exifOrientation;
    std::vector<unsigned char> icc;
    std::vector<std::pair<int, std::vector<unsigned char>>> markers;  // APP1..15 and COM
    std::vector<unsigned char> rgb;
    int At(int x, int y, int c) const { return rgb[(std::size_t(y) * width + x) * 3 + c]; }
};
JpegContents ReadJpegFile(const QString& path);
// How often libjpeg, decoding the bytes whole as its own tools do, warns that data is
// corrupt; -1 when it gives up.
int JpegDamageWarnings(const QByteArray& bytes);

// An EXIF APP1 payload whose first IFD holds only the orientation.
std::vector<unsigned char> ExifWithOrientation(int orientation, bool bigEndian = false);

// An EXIF APP1 payload (little-endian) holding text tags in its first IFD and in its EXIF IFD.
using ExifTexts = std::vector<std::pair<int, std::string>>;
std::vector<unsigned char> ExifWithTexts(const ExifTexts& primary, const ExifTexts& exif);
// A text tag of an EXIF payload, looked up in the first IFD and then in the EXIF IFD, as its
// bytes without the closing NUL; nullopt when neither holds it.
std::optional<std::string> ExifText(const std::vector<unsigned char>& payload, int tag);
// The APP1 payload of a JPEG's main XMP packet, holding the given text properties.
struct XmpText {
    const char* schema;
    const char* name;
    std::string value;
};
std::vector<unsigned char> XmpApp1(const std::vector<XmpText>& properties);

// The packet of a file as the XMP toolkit reports it.
std::optional<int> FileXmpInt(const QString& path, const char* schema, const char* name);
QString FileXmpText(const QString& path, const char* schema, const char* name);
// A property of the packet as the file holds it, before the toolkit adds the file's EXIF.
QString RawXmpText(const QString& path, const char* schema, const char* name);
// Puts a property into a file's packet.
void SetFileXmpText(const QString& path, const char* schema, const char* name,
                    const QString& value);

QByteArray ReadBytes(const QString& path);
void WriteBytes(const QString& path, const QByteArray& bytes);

}  // namespace pigmora::test
