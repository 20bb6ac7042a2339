// Parameter keys and maps. A ParameterKey is four 8-bit ASCII characters in a signed 32-bit
// integer, the first in the most significant byte ('FiMO' is 0x46694D4F); enumerated values
// ('FiOP', 'CVp1') use the same form. A ParameterMap is ordered by signed key and shared
// copy-on-write; its values are booleans, 32-bit integers, texts and maps of texts by locale.
#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

namespace pigmora {

using ParameterKey = int;
using ParameterMap = QMap<int, QVariant>;

constexpr ParameterKey MakeKey(const char (&k)[5]) {
    return int((unsigned(static_cast<unsigned char>(k[0])) << 24) |
               (unsigned(static_cast<unsigned char>(k[1])) << 16) |
               (unsigned(static_cast<unsigned char>(k[2])) << 8) |
               unsigned(static_cast<unsigned char>(k[3])));
}

// 'FiMO' spelled as MakeKey("FiMO").
constexpr ParameterKey operator""_key(const char* k, std::size_t n) {
    return n == 4 ? int((unsigned(static_cast<unsigned char>(k[0])) << 24) |
                        (unsigned(static_cast<unsigned char>(k[1])) << 16) |
                        (unsigned(static_cast<unsigned char>(k[2])) << 8) |
                        unsigned(static_cast<unsigned char>(k[3])))
                  : throw "a parameter key has four characters";
}

// The four characters of a key, for messages and logs.
QString KeyToText(ParameterKey key);
// The same for a key read from outside (a file, a command line): printable ASCII characters as
// they are, every other byte as \xHH, so a message never carries a NUL or a control character.
QString PrintableKeyText(ParameterKey key);

// Variant type identifiers of parameter values.
enum ParameterType : int {
    kParameterBool = 1,
    kParameterInt = 2,
    kParameterLocaleMap = 8,
    kParameterString = 10,
};

// The map every setting read or built starts from: empty locale maps under 'SEls', 'SElc' and
// 'SEld', so that a setting never carries the names of the one it was made from.
ParameterMap EmptySettingMap();

}  // namespace pigmora
