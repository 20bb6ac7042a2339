/*
 * Turns a parameter map into one run of bytes and back. Encoding appends an entry for each
 * supported value to a growing buffer and cuts it to the bytes used; decoding walks the entries by
 * their lengths and checks each against the bytes left. Both copy numbers with memcpy, because
 * text of any length leaves later entries unaligned.
 */
#include "remotehost/ParameterBlob.h"

#include <cstdint>
#include <cstring>

namespace pigmora {

namespace {
// 4 bytes of key, 4 of length and 1 of type.
constexpr std::size_t kEntryHead = 9;
}

std::vector<char> EncodeParameterBlob(const ParameterMap& map) {
    std::vector<char> buffer(4096, 0);
    std::size_t position = 0;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QVariant& value = it.value();
        QByteArray bytes;
        unsigned char type;
        switch (value.typeId()) {
            case QMetaType::QString:
                type = kBlobText;
                bytes = value.toString().toUtf8();
                // The closing zero counts in the length: "ab" is stored with length 3 and takes 12
                // bytes in all.
                bytes.append('\0');
                break;
            case QMetaType::Double: {
                type = kBlobReal;
                const double d = value.toDouble();
                bytes = QByteArray(reinterpret_cast<const char*>(&d), sizeof d);
                break;
            }
            case QMetaType::Int: {
                type = kBlobInteger;
                const std::int32_t i = value.toInt();
                bytes = QByteArray(reinterpret_cast<const char*>(&i), sizeof i);
                break;
            }
            case QMetaType::Bool: {
                type = kBlobBoolean;
                const std::int32_t b = value.toBool() ? 1 : 0;
                bytes = QByteArray(reinterpret_cast<const char*>(&b), sizeof b);
                break;
            }
            default:
                // Goes on with the next map entry, so an unsupported value leaves no trace in the
                // blob.
                continue;
        }
        const std::int32_t key = it.key();
        const std::int32_t length = std::int32_t(bytes.size());
        const std::size_t entry = kEntryHead + std::size_t(length);
        // position never exceeds the buffer's size, so doubling and adding the entry makes room in
        // one step.
        if (buffer.size() < position + entry)
            buffer.resize(buffer.size() * 2 + entry, 0);
        std::memcpy(buffer.data() + position, &key, 4);
        std::memcpy(buffer.data() + position + 4, &length, 4);
        buffer[position + 8] = char(type);
        std::memcpy(buffer.data() + position + kEntryHead, bytes.constData(), std::size_t(length));
        position += entry;
    }
    buffer.resize(position);
    return buffer;
}

ParameterMap DecodeParameterBlob(const char* bytes, std::size_t length) {
    ParameterMap map;
    std::size_t position = 0;
    while (position + kEntryHead <= length) {
        std::int32_t key, size;
        std::memcpy(&key, bytes + position, 4);
        std::memcpy(&size, bytes + position + 4, 4);
        const unsigned char type = static_cast<unsigned char>(bytes[position + 8]);
        // A negative length or one past the end would loop or read outside the blob.
        if (size < 0 || std::size_t(size) > length - position - kEntryHead)
            break;
        const char* value = bytes + position + kEntryHead;
        std::int32_t i = 0;
        switch (type) {
            case kBlobText: {
                // Leaves out the closing zero; strnlen also ends the text at an earlier zero and
                // never reads past the entry. A size of 0 gives an empty string.
                const std::size_t text = size > 0 ? std::size_t(size) - 1 : 0;
                map.insert(key, QString::fromUtf8(value, qsizetype(::strnlen(value, text))));
                break;
            }
            case kBlobReal:
                if (size >= 8) {
                    double d;
                    std::memcpy(&d, value, 8);
                    map.insert(key, d);
                }
                break;
            case kBlobInteger:
            case kBlobBoolean:
                // A number too short for its type is left out, but the walk still moves past it.
                if (size >= 4) {
                    std::memcpy(&i, value, 4);
                    if (type == kBlobInteger)
                        map.insert(key, int(i));
                    else
                        map.insert(key, i != 0);
                }
                break;
            default:
                break;
        }
        // Uses the stored length even for unknown types, which keeps the next entry's start right.
        position += kEntryHead + std::size_t(size);
    }
    return map;
}

}  // namespace pigmora
