// The plug-in's own parameter map: ParameterKey (four characters, the first in the most
// significant byte) to one value of five kinds, in ascending key order; and its byte form,
// the parameter blob both processes of the link share (records of int32 key, int32 size,
// one type byte, size value bytes; little-endian; type 0 text with its zero, 1 double,
// 2 int32, 3 int32 boolean). A long is written as an int and comes back as one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pigmora {

using PluginKey = std::int32_t;

constexpr PluginKey MakePluginKey(const char (&code)[5]) {
    return PluginKey(
        std::uint32_t(std::uint8_t(code[0])) << 24 | std::uint32_t(std::uint8_t(code[1])) << 16 |
        std::uint32_t(std::uint8_t(code[2])) << 8 | std::uint32_t(std::uint8_t(code[3])));
}

inline PluginKey KeyFromText(const char* code) {
    return PluginKey(
        std::uint32_t(std::uint8_t(code[0])) << 24 | std::uint32_t(std::uint8_t(code[1])) << 16 |
        std::uint32_t(std::uint8_t(code[2])) << 8 | std::uint32_t(std::uint8_t(code[3])));
}

struct PluginValue {
    enum class Kind { Int, Long, Bool, Double, String };
    Kind kind = Kind::Int;
    std::int32_t integer = 0;  // Int, Long and Bool (0 or 1)
    double real = 0.0;
    std::string text;

    static PluginValue Int(std::int32_t v) { return {Kind::Int, v, 0.0, {}}; }
    static PluginValue Long(std::int32_t v) { return {Kind::Long, v, 0.0, {}}; }
    static PluginValue Bool(bool v) { return {Kind::Bool, v ? 1 : 0, 0.0, {}}; }
    static PluginValue Double(double v) { return {Kind::Double, 0, v, {}}; }
    static PluginValue String(std::string v) { return {Kind::String, 0, 0.0, std::move(v)}; }
    friend bool operator==(const PluginValue&, const PluginValue&) = default;
};

using PluginParameterMap = std::map<PluginKey, PluginValue>;

std::vector<char> EncodeParameters(const PluginParameterMap& map);
// Decodes whole records only: a record whose header or value does not lie inside the data
// (a negative size included) ends the decoding, keeping what came before it. Records of an
// unknown type or of a size that does not fit their kind are passed over.
PluginParameterMap DecodeParameters(const char* bytes, std::size_t length);

}  // namespace pigmora
