// The XMP packet of an image file, read and stamped through the XMP toolkit's file handlers.
//
// ReadFromFile fills the packet from a file and reports its tiff:Orientation (1 when it has
// none); the packet is emptied first, so it never holds a previous file's properties, and it
// gets the product's xmp:CreatorTool in memory. WriteToFile puts the packet, with the creator
// tool and the given orientation, into a written file. A file whose XMP cannot be read is
// still a good photo. A file the toolkit answers it cannot put the packet into is left as it
// is, and that is no failure; a packet the toolkit took but could not write (a full disk), or
// a file it cannot open, is reported, and the save then fails.
//
// The toolkit keeps the packet and the file's EXIF, IPTC and TIFF tags in step both ways; the
// packet's capture and change times are kept in a form it writes back whole, and a packet that
// holds nothing of its source takes what the toolkit reads in the new file, so that the write
// removes none of that file's tags. The toolkit sees every file by its absolute, clean path.
//
// Not thread-safe per object; the toolkit is initialised once per process.
#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

namespace pigmora {

class ImageMetadata {
public:
    ImageMetadata();
    ImageMetadata(const ImageMetadata& other);
    ImageMetadata& operator=(const ImageMetadata& other);
    ~ImageMetadata();

    // Returns the file's orientation in the TIFF/EXIF numbering, 1 when the packet has none or
    // the file cannot be opened.
    int ReadFromFile(const QString& path);
    // False when the packet could not be written into the file (a full disk, a file that
    // cannot be opened); true when it was, when the toolkit answers that this file cannot take
    // a packet (the file is left as it is), and when there is no toolkit and so no packet.
    // problem: the toolkit's own words for a failure, when it gave any.
    bool WriteToFile(const QString& path, int orientation, QString* problem = nullptr);

    void Clear();
    bool IsEmpty() const;

    QString Property(const char* schema, const char* name) const;
    std::optional<int> IntProperty(const char* schema, const char* name) const;
    void SetProperty(const char* schema, const char* name, const QString& value);
    void SetIntProperty(const char* schema, const char* name, int value);
    // The packet serialised, empty when there is none.
    QByteArray Serialize() const;

    // "Corvane Pigmora".
    static QString CreatorTool();

    static constexpr const char* kXmpNamespace = "http://ns.adobe.com/xap/1.0/";
    static constexpr const char* kTiffNamespace = "http://ns.adobe.com/tiff/1.0/";

private:
    bool Put(const QString& path, int orientation);
    void* xmp_ = nullptr;  // XmpPtr of exempi, kept out of this header
};

}  // namespace pigmora
