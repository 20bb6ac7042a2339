#include "imageio/ImageMetadata.h"

#include <iostream>
#include <sstream>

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

XmpFilePtr Open(const QString& path, int options) {
    const QByteArray name = path.toUtf8();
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
    if (!xmp_)
        return {};
    XmpStringPtr value = xmp_string_new();
    QString result;
    if (xmp_get_property(Packet(xmp_), schema, name, value, nullptr))
        result = QString::fromUtf8(xmp_string_cstr(value));
    xmp_string_free(value);
    return result;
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
    SetProperty(kXmpNamespace, "CreatorTool", CreatorTool());
    SetIntProperty(kTiffNamespace, "Orientation", orientation);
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
