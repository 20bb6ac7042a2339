// The byte form of a parameter map that crosses the link: entries one after another, each
// int32 key, int32 length L, one type byte (0 UTF-8 text with a closing zero, 1 double,
// 2 int32, 3 int32 boolean) and L value bytes; little-endian. Values of other types are left
// out. Decoding skips unknown types and stops at an entry that does not fit in the bytes, keeping
// what it read before it.
#pragma once

#include <cstddef>
#include <vector>

#include "filter/ParameterMap.h"

namespace pigmora {

enum ParameterBlobType : unsigned char {
    kBlobText = 0,
    kBlobReal = 1,
    kBlobInteger = 2,
    kBlobBoolean = 3,
};

std::vector<char> EncodeParameterBlob(const ParameterMap& map);
ParameterMap DecodeParameterBlob(const char* bytes, std::size_t length);
inline ParameterMap DecodeParameterBlob(const std::vector<char>& blob) {
    return DecodeParameterBlob(blob.data(), blob.size());
}

}  // namespace pigmora
