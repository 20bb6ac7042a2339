#include "imageio/ImageMetadata.h"

#include <cstring>
#include <iostream>
#include <sstream>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <exempi/xmp.h>
#include <exempi/xmpconsts.h>

#include "platform/AppFolders.h"

namespace pigmora {

namespace {

// Both toolkit parts once per process; they are never terminated, because other objects may
// still hold packets.
bool ToolkitReady() {
    static const bool ready = xmp_init();
    return ready;
}

XmpPtr Packet(void* p) {
    return static_cast<XmpPtr>(p);
}

struct FileCloser {
    XmpFilePtr file;
    ~FileCloser() {
        if (file) {
            xmp_files_close(file, XMP_CLOSE_NOOPTION);
            xmp_files_free(file);
        }
    }
};

// The toolkit prints its complaints ("Outrageous IFD count", "Host_IO::Write, write failure")
// to std::cerr; they are caught here for the caller to report or drop. Only the GUI thread
// calls the toolkit, and render code never prints, so nothing else is caught on the way.
class ToolkitMessages {
public:
    ToolkitMessages() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
    ~ToolkitMessages() { std::cerr.rdbuf(old_); }
    ToolkitMessages(const ToolkitMessages&) = delete;
    ToolkitMessages& operator=(const ToolkitMessages&) = delete;
    QString Text() const { return QString::fromLocal8Bit(text_.str()).trimmed(); }

private:
    std::ostringstream text_;
    std::streambuf* old_;
};

// The capture and change times that the toolkit keeps in step with the file's EXIF. It copies
// an EXIF time into the packet in XMP's shortest form, which drops seconds of 00 and, at
// midnight, the whole time; and on a save it writes the packet's time back into the EXIF with
// blanks for every part its text leaves out: "10:30:00" came back as "10:30:  " and midnight
// as "  :  :  ". `exported`: the toolkit writes this one into the EXIF.
struct TimeProperty {
    const char* schema;
    const char* name;
    bool exported;
};
constexpr TimeProperty kTimeProperties[] = {
    {NS_XAP, "CreateDate", true},         {NS_XAP, "ModifyDate", true},
    {NS_EXIF, "DateTimeOriginal", true},  {NS_EXIF, "DateTimeDigitized", false},
    {NS_PHOTOSHOP, "DateCreated", false},
};

QString TextProperty(XmpPtr xmp, const char* schema, const char* name) {
    XmpStringPtr value = xmp_string_new();
    QString result;
    if (xmp && xmp_get_property(xmp, schema, name, value, nullptr))
        result = QString::fromUtf8(xmp_string_cstr(value));
    xmp_string_free(value);
    return result;
}

// The same moment with its seconds spelled out, so that the EXIF written from it is whole;
// a date alone gets midnight where it stands for an EXIF time (fromExif).
QString WithSeconds(const QString& value, bool fromExif) {
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4}-\d{2}-\d{2})(?:T(\d{2}:\d{2})(:\d{2}(?:[.,]\d+)?)?)?(Z|[+-]\d{2}:\d{2})?$)"));
    // An EXIF time left unknown (all zeros, or blanks) comes in as the year 0000 alone, which
    // the toolkit would write back as "0000:  :     :  :  ": it goes back as zeros.
    if (fromExif && value == QLatin1String("0000"))
        return QStringLiteral("0000-00-00T00:00:00");
    const QRegularExpressionMatch m = form.match(value);
    if (!m.hasMatch())
        return value;
    if (m.capturedLength(2) == 0)
        return fromExif ? m.captured(1) + QStringLiteral("T00:00:00") + m.captured(4) : value;
    if (m.capturedLength(3) != 0)
        return value;
    return m.captured(1) + QLatin1Char('T') + m.captured(2) + QStringLiteral(":00") + m.captured(4);
}

// raw: the packet as the file holds it, before the toolkit added the EXIF's values; null when
// there is none to compare with. A time the file's own packet spells as it likes stays as it
// is unless the toolkit writes it into the EXIF.
void GiveTimesTheirSeconds(XmpPtr xmp, XmpPtr raw) {
    for (const TimeProperty& p : kTimeProperties) {
        const QString value = TextProperty(xmp, p.schema, p.name);
        if (value.isEmpty())
            continue;
        const bool fromExif = raw && TextProperty(raw, p.schema, p.name) != value;
        // The toolkit blanks only what a text shorter than "YYYY-MM-DDThh:mm:ss" lacks.
        if (!fromExif && (!p.exported || value.size() >= 19))
            continue;
        const QString whole = WithSeconds(value, fromExif);
        if (whole != value)
            xmp_set_property(xmp, p.schema, p.name, whole.toUtf8().constData(), 0);
    }
}

// True when the packet has no property but the two a write stamps in.
bool HoldsOnlyOurStamp(XmpPtr xmp) {
    XmpIteratorPtr it = xmp_iterator_new(xmp, nullptr, nullptr, XMP_ITER_JUSTLEAFNODES);
    if (!it)
        return false;
    XmpStringPtr schema = xmp_string_new();
    XmpStringPtr name = xmp_string_new();
    bool onlyOurs = true;
    while (onlyOurs && xmp_iterator_next(it, schema, name, nullptr, nullptr)) {
        const std::string ns = xmp_string_cstr(schema);
        const std::string property = xmp_string_cstr(name);
        onlyOurs = (ns == NS_XAP && property.ends_with("CreatorTool")) ||
                   (ns == NS_TIFF && property.ends_with("Orientation"));
    }
    xmp_string_free(name);
    xmp_string_free(schema);
    xmp_iterator_free(it);
    return onlyOurs;
}

// The toolkit takes a name apart by scanning back from its end for '/', and runs off the
// start of a short relative one ("d/p.jpg"): it is handed every file by its absolute, clean
// path.
XmpFilePtr Open(const QString& path, int options) {
    const QByteArray name = QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    return xmp_files_open_new(name.constData(), XmpOpenFileOptions(options));
}

}  // namespace

ImageMetadata::ImageMetadata() {
    if (ToolkitReady())
        xmp_ = xmp_new_empty();
}

ImageMetadata::ImageMetadata(const ImageMetadata& other) {
    if (other.xmp_)
        xmp_ = xmp_copy(Packet(other.xmp_));
    else if (ToolkitReady())
        xmp_ = xmp_new_empty();
}

ImageMetadata& ImageMetadata::operator=(const ImageMetadata& other) {
    if (this != &other) {
        ImageMetadata copy(other);
        std::swap(xmp_, copy.xmp_);
    }
    return *this;
}

ImageMetadata::~ImageMetadata() {
    if (xmp_)
        xmp_free(Packet(xmp_));
}

QString ImageMetadata::CreatorTool() {
    return QStringLiteral("%1 %2").arg(CompanyName(), QStringLiteral("Pigmora"));
}

void ImageMetadata::Clear() {
    if (xmp_)
        xmp_free(Packet(xmp_));
    xmp_ = ToolkitReady() ? xmp_new_empty() : nullptr;
}

bool ImageMetadata::IsEmpty() const {
    if (!xmp_)
        return true;
    XmpIteratorPtr it = xmp_iterator_new(Packet(xmp_), nullptr, nullptr, XMP_ITER_JUSTLEAFNODES);
    if (!it)
        return true;
    const bool any = xmp_iterator_next(it, nullptr, nullptr, nullptr, nullptr);
    xmp_iterator_free(it);
    return !any;
}

QString ImageMetadata::Property(const char* schema, const char* name) const {
    return TextProperty(Packet(xmp_), schema, name);
}

std::optional<int> ImageMetadata::IntProperty(const char* schema, const char* name) const {
    int32_t value = 0;
    if (xmp_ && xmp_get_property_int32(Packet(xmp_), schema, name, &value, nullptr))
        return int(value);
    return std::nullopt;
}

void ImageMetadata::SetProperty(const char* schema, const char* name, const QString& value) {
    if (xmp_)
        xmp_set_property(Packet(xmp_), schema, name, value.toLocal8Bit().constData(), 0);
}

void ImageMetadata::SetIntProperty(const char* schema, const char* name, int value) {
    if (xmp_)
        xmp_set_property_int32(Packet(xmp_), schema, name, value, 0);
}

QByteArray ImageMetadata::Serialize() const {
    if (!xmp_)
        return {};
    XmpStringPtr text = xmp_string_new();
    QByteArray result;
    if (xmp_serialize(Packet(xmp_), text, XMP_SERIAL_OMITPACKETWRAPPER, 0))
        result = QByteArray(xmp_string_cstr(text));
    xmp_string_free(text);
    return result;
}

int ImageMetadata::ReadFromFile(const QString& path) {
    int orientation = 1;
    if (!ToolkitReady() || !xmp_)
        return orientation;
    // A packet that cannot be read costs the packet, not the photo: the complaint is dropped.
    const ToolkitMessages messages;
    // Reading never opens the user's photo for update: a second try scans for a packet
    // read-only, so a toolkit fault cannot write into the source.
    FileCloser file{Open(path, XMP_OPEN_READ)};
    if (!file.file)
        file.file = Open(path, XMP_OPEN_READ | XMP_OPEN_USEPACKETSCANNING);
    if (!file.file)
        return orientation;
    Clear();
    if (!xmp_files_get_xmp(file.file, Packet(xmp_)))
        Clear();
    XmpPtr raw = xmp_new_empty();
    XmpStringPtr packet = xmp_string_new();
    if (raw && xmp_files_get_xmp_xmpstring(file.file, packet, nullptr)) {
        const char* text = xmp_string_cstr(packet);
        xmp_parse(raw, text, std::strlen(text));
    }
    GiveTimesTheirSeconds(Packet(xmp_), raw);
    xmp_string_free(packet);
    if (raw)
        xmp_free(raw);
    if (const std::optional<int> o = IntProperty(kTiffNamespace, "Orientation"))
        orientation = *o;
    SetProperty(kXmpNamespace, "CreatorTool", CreatorTool());
    return orientation;
}

bool ImageMetadata::WriteToFile(const QString& path, int orientation, QString* problem) {
    // Without the toolkit there is no packet, so nothing is lost.
    if (!ToolkitReady() || !xmp_)
        return true;
    const ToolkitMessages messages;
    const bool written = Put(path, orientation);
    if (!written && problem)
        *problem = messages.Text();
    return written;
}

bool ImageMetadata::Put(const QString& path, int orientation) {
    FileCloser file{Open(path, XMP_OPEN_FORUPDATE | XMP_OPEN_USESMARTHANDLER)};
    if (!file.file)
        file.file = Open(path, XMP_OPEN_FORUPDATE | XMP_OPEN_USEPACKETSCANNING);
    if (!file.file)
        return false;
    // The toolkit writes the packet over the file's EXIF, IPTC and TIFF tags, and removes
    // those the packet lacks. A packet that holds nothing of a file (one whose source the
    // toolkit could not read, for a damaged block the codec has left out) would so cost the
    // new file its artist, copyright and times: it takes what the toolkit reads in that file.
    const bool adopted =
        HoldsOnlyOurStamp(Packet(xmp_)) && xmp_files_get_xmp(file.file, Packet(xmp_));
    SetProperty(kXmpNamespace, "CreatorTool", CreatorTool());
    SetIntProperty(kTiffNamespace, "Orientation", orientation);
    // Every time of an adopted packet is one the toolkit took from the file's EXIF.
    XmpPtr none = adopted ? xmp_new_empty() : nullptr;
    GiveTimesTheirSeconds(Packet(xmp_), none);
    if (none)
        xmp_free(none);
    // A file of a kind the toolkit cannot put a packet into stays as the codec wrote it, and
    // the save is good; only a packet the toolkit took and could not write fails it.
    if (!xmp_files_can_put_xmp(file.file, Packet(xmp_)))
        return true;
    if (!xmp_files_put_xmp(file.file, Packet(xmp_)))
        return false;
    const bool closed = xmp_files_close(file.file, XMP_CLOSE_NOOPTION);
    xmp_files_free(file.file);
    file.file = nullptr;
    return closed;
}

}  // namespace pigmora
