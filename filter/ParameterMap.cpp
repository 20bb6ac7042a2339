#include "filter/ParameterMap.h"

namespace pigmora {

QString KeyToText(ParameterKey key) {
    const unsigned k = unsigned(key);
    const char text[4] = {char(k >> 24), char(k >> 16), char(k >> 8), char(k)};
    return QString::fromLatin1(text, 4);
}

ParameterMap EmptySettingMap() {
    ParameterMap map;
    map.insert("SEls"_key, QVariantMap());
    map.insert("SElc"_key, QVariantMap());
    map.insert("SEld"_key, QVariantMap());
    return map;
}

}  // namespace pigmora
