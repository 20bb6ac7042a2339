/*
 * Converts colours between spaces and reads and writes their text form. ToRGBArray and ToPixel
 * fetch their values through ConvertTo, which calls the installed callback; ToQColor and ToRGB
 * build on ToRGBArray. ToString and FromString convert nothing: they carry the raw components
 * together with the keyword of their space. The callback is the only state shared between colours.
 */
#include "image/KVColor.h"

#include <atomic>
#include <cctype>
#include <cstdint>
#include <string>

namespace pigmora {

namespace {
// Atomic, so one thread can install the converter while others read it without a lock.
std::atomic<ConvertColorCallback> g_convertColor{nullptr};

// The order and spelling must match the word list in FromString, which compares without the
// trailing blank. An unknown space gives no keyword, so its text starts with a number and
// FromString ignores it.
const char* Keyword(int space) {
    switch (space) {
        case 0:
            return "RGB: ";
        case 1:
            return "HSB: ";
        case 2:
            return "CMYK: ";
        case 3:
            return "Lab: ";
        case 4:
            return "Gray: ";
        default:
            return "";
    }
}

// One integer in the manner of strtol with base detection (0x, 0b, leading 0), cut to 16
// bits. Returns false, consuming nothing, when no number starts at pos.
bool ReadComponent(const std::string& s, std::size_t& pos, short& value) {
    std::size_t p = pos;
    while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p])))
        ++p;
    bool negative = false;
    if (p < s.size() && (s[p] == '+' || s[p] == '-'))
        negative = s[p++] == '-';
    int base = 10;
    auto isDigit = [&](char c, int b) {
        // 99 lies above every base used here, so a blank or punctuation mark ends the number.
        const int d = std::isdigit(static_cast<unsigned char>(c))
                          ? c - '0'
                          : (std::isalpha(static_cast<unsigned char>(c))
                                 ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                                 : 99);
        return d < b ? d : -1;
    };
    // A prefix counts only when a valid digit follows it. "0x1F" reads as 31, "0b101" as 5 and
    // "017" as 15, but "0xg" falls through to base 8, reads 0 and stops at the x.
    if (p + 1 < s.size() && s[p] == '0' && (s[p + 1] == 'x' || s[p + 1] == 'X') &&
        p + 2 < s.size() && isDigit(s[p + 2], 16) >= 0) {
        base = 16;
        p += 2;
    } else if (p + 1 < s.size() && s[p] == '0' && (s[p + 1] == 'b' || s[p + 1] == 'B') &&
               p + 2 < s.size() && isDigit(s[p + 2], 2) >= 0) {
        base = 2;
        p += 2;
    } else if (p < s.size() && s[p] == '0') {
        base = 8;
    }
    // Unsigned arithmetic wraps on very long numbers, where a signed type would overflow with
    // undefined behaviour.
    std::uint64_t v = 0;
    std::size_t digits = 0;
    for (int d; p < s.size() && (d = isDigit(s[p], base)) >= 0; ++p, ++digits) {
        v = v * std::uint64_t(base) + std::uint64_t(d);
    }
    // pos has not been moved yet, so skipped blanks and a lone sign remain unread.
    if (digits == 0)
        return false;
    // Keeps the low 16 bits without clamping: 70000 becomes 4464, and 65535 becomes -1.
    const std::uint16_t bits = static_cast<std::uint16_t>(negative ? 0 - v : v);
    value = static_cast<short>(bits);
    pos = p;
    return true;
}
}  // namespace

void SetConvertColorCallback(ConvertColorCallback callback) {
    g_convertColor.store(callback);
}

ConvertColorCallback GetConvertColorCallback() {
    return g_convertColor.load();
}

// The fourth component is fixed at 0; operator== compares all four, so a stray value there would
// make equal RGB colours differ.
KVColor::KVColor(const QColor& c)
    : space(0), components{short(c.red()), short(c.green()), short(c.blue()), 0} {}

KVColor::KVColor(unsigned char r, unsigned char g, unsigned char b)
    : space(0), components{short(r), short(g), short(b), 0} {}

KVColor::KVColor(int colorSpace, short c0, short c1, short c2, short c3)
    : space(colorSpace), components{c0, c1, c2, c3} {}

int KVColor::UsedComponents(int colorSpace) {
    return colorSpace == 2 ? 4 : (colorSpace == 4 ? 1 : 3);
}

void KVColor::ConvertTo(int targetSpace, short* target) const {
    // Without a converter (before start-up finished) a colour of the same space still reads
    // as itself instead of as uninitialised memory.
    for (int i = 0; i < 4; ++i)
        target[i] = targetSpace == space ? components[i] : 0;
    if (ConvertColorCallback convert = g_convertColor.load()) {
        convert(space, components, targetSpace, target);
    }
}

QColor KVColor::ToQColor() const {
    unsigned char rgb[3];
    ToRGBArray(rgb);
    return QColor(rgb[0], rgb[1], rgb[2], 255);
}

// Masking wraps instead of clamping: a converted component of 256 gives 0, and -1 gives 255.
void KVColor::ToRGBArray(unsigned char* rgb) const {
    short t[4];
    ConvertTo(0, t);
    for (int i = 0; i < 3; ++i)
        rgb[i] = static_cast<unsigned char>(t[i] & 0xff);
}

void KVColor::ToRGB(unsigned char& r, unsigned char& g, unsigned char& b) const {
    unsigned char rgb[3];
    ToRGBArray(rgb);
    r = rgb[0];
    g = rgb[1];
    b = rgb[2];
}

void KVColor::ToPixel(Pixel<float>& pixel) const {
    short t[4];
    ConvertTo(pixel.format.colorSpace, t);
    // ConvertTo fills four values, so the loop must not read further; colour channels past the
    // fourth keep their contents. A component of 204 becomes 0.8.
    const int n = pixel.format.colorChannels < 4 ? pixel.format.colorChannels : 4;
    for (int i = 0; i < n; ++i)
        pixel.Color(i) = float(t[i] & 0xff) / 255.0f;
}

QString KVColor::ToString() const {
    std::string s = Keyword(space);
    const int n = UsedComponents(space);
    for (int i = 0; i < n; ++i)
        s += std::to_string(components[i]) + " ";
    return QString::fromStdString(s);
}

void KVColor::FromString(const QString& text) {
    const std::string s = text.toStdString();
    if (s.empty())
        return;
    std::size_t p = 0;
    while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p])))
        ++p;
    std::size_t e = p;
    while (e < s.size() && !std::isspace(static_cast<unsigned char>(s[e])))
        ++e;
    // The first word must match a keyword exactly, including case and colon. "rgb: 1 2 3" and
    // "RGB:1 2 3" are both ignored, the latter because no blank ends the keyword.
    const std::string word = s.substr(p, e - p);
    static const char* const words[] = {"RGB:", "HSB:", "CMYK:", "Lab:", "Gray:"};
    int code = -1;
    for (int i = 0; i < 5 && code < 0; ++i) {
        if (word == words[i])
            code = i;
    }
    if (code < 0)
        return;
    space = code;
    std::size_t pos = e;
    bool failed = false;
    // The first unreadable number zeroes itself and the used components after it: "RGB: 10 x 30"
    // gives 10, 0, 0.
    for (int i = 0, n = UsedComponents(code); i < n; ++i) {
        short v = 0;
        if (!failed && !ReadComponent(s, pos, v))
            failed = true;
        components[i] = failed ? short(0) : v;
    }
}

}  // namespace pigmora
