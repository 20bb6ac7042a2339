#include "plugin/PluginParameterMap.h"

#include <cstring>

namespace pigmora {

namespace {
constexpr std::size_t kHeaderBytes = 9;

void PutInt32(std::vector<char>& out, std::size_t at, std::int32_t v) {
    std::memcpy(out.data() + at, &v, 4);
}
}  // namespace

std::vector<char> EncodeParameters(const PluginParameterMap& map) {
    std::vector<char> out(4096, 0);
    std::size_t position = 0;
    for (const auto& [key, value] : map) {
        std::vector<char> bytes;
        unsigned char type = 2;
        switch (value.kind) {
            case PluginValue::Kind::String:
                type = 0;
                bytes.assign(value.text.begin(), value.text.end());
                bytes.push_back('\0');
                break;
            case PluginValue::Kind::Double:
                type = 1;
                bytes.resize(8);
                std::memcpy(bytes.data(), &value.real, 8);
                break;
            case PluginValue::Kind::Bool:
            case PluginValue::Kind::Int:
            case PluginValue::Kind::Long: {
                type = value.kind == PluginValue::Kind::Bool ? 3 : 2;
                const std::int32_t v =
                    value.kind == PluginValue::Kind::Bool ? (value.integer ? 1 : 0) : value.integer;
                bytes.resize(4);
                std::memcpy(bytes.data(), &v, 4);
                break;
            }
        }
        if (position + kHeaderBytes + bytes.size() > out.size())
            out.resize(bytes.size() + 2 * out.size() + kHeaderBytes, 0);
        PutInt32(out, position, key);
        PutInt32(out, position + 4, std::int32_t(bytes.size()));
        out[position + 8] = char(type);
        std::memcpy(out.data() + position + kHeaderBytes, bytes.data(), bytes.size());
        position += kHeaderBytes + bytes.size();
    }
    out.resize(position);
    return out;
}

PluginParameterMap DecodeParameters(const char* bytes, std::size_t length) {
    PluginParameterMap map;
    std::size_t position = 0;
    while (position < length && length - position >= kHeaderBytes) {
        std::int32_t key = 0, size = 0;
        std::memcpy(&key, bytes + position, 4);
        std::memcpy(&size, bytes + position + 4, 4);
        const unsigned char type = static_cast<unsigned char>(bytes[position + 8]);
        if (size < 0 || std::size_t(size) > length - position - kHeaderBytes)
            break;
        const char* value = bytes + position + kHeaderBytes;
        std::int32_t i = 0;
        if (type == 0 && size >= 1) {
            map[key] = PluginValue::String(std::string(value, std::size_t(size) - 1));
        } else if (type == 1 && size == 8) {
            double d = 0;
            std::memcpy(&d, value, 8);
            map[key] = PluginValue::Double(d);
        } else if ((type == 2 || type == 3) && size == 4) {
            std::memcpy(&i, value, 4);
            map[key] = type == 2 ? PluginValue::Int(i) : PluginValue::Bool(i != 0);
        }
        position += kHeaderBytes + std::size_t(size);
    }
    return map;
}

}  // namespace pigmora
