/*
 * Turns keys into text, raw or escaped, and builds the map a setting starts from.
 */
#include "filter/ParameterMap.h"

namespace pigmora {

QString KeyToText(ParameterKey key) {
    const unsigned k = unsigned(key);
    const char text[4] = {char(k >> 24), char(k >> 16), char(k >> 8), char(k)};
    return QString::fromLatin1(text, 4);
}

QString PrintableKeyText(ParameterKey key) {
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned char c = static_cast<unsigned char>(unsigned(key) >> shift);
        // A backslash is escaped as well, to \x5C, so that it cannot be taken for the start of an
        // escaped byte.
        if (c >= 0x20 && c < 0x7f && c != '\\')
            text += QChar(c);
        else
            text += QString::asprintf("\\x%02X", c);
    }
    return text;
}

ParameterMap EmptySettingMap() {
    ParameterMap map;
    map.insert("SEls"_key, QVariantMap());
    map.insert("SElc"_key, QVariantMap());
    map.insert("SEld"_key, QVariantMap());
    return map;
}

}  // namespace pigmora
