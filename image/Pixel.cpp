#include "image/Pixel.h"

#include <array>

namespace pigmora {

namespace {
using Table = std::array<CompositeEntry, 256 * 256>;

const Table& BuildTable() {
    static const Table table = [] {
        Table t{};
        for (int i = 0; i < 256; ++i) {
            for (int j = 0; j < 256; ++j) {
                const int w = j * (255 - i) / 255;
                t[i * 256 + j] = {static_cast<unsigned char>(w), static_cast<unsigned char>(i + w)};
            }
        }
        return t;
    }();
    return table;
}
}  // namespace

const CompositeEntry& CompositeTable(int topAlpha, int bottomAlpha) {
    return BuildTable()[topAlpha * 256 + bottomAlpha];
}

template <>
void Pixel<unsigned char>::CompositeOver(const Pixel& top, const Pixel& bottom) {
    const int n = format.colorChannels;
    const int t = *top.Alpha();
    if (bottom.format.hasAlpha) {
        const int b = *bottom.Alpha();
        if (t == 255) {
            for (int i = 0; i < n; ++i)
                Color(i) = top.Color(i);
            *Alpha() = 255;
        } else if (t > 0) {
            const CompositeEntry& e = CompositeTable(t, b);
            for (int i = 0; i < n; ++i) {
                Color(i) = static_cast<unsigned char>(
                    (e.bottomShare * bottom.Color(i) + top.Color(i) * t) / e.alpha);
            }
            *Alpha() = e.alpha;
        } else {
            *Alpha() = static_cast<unsigned char>(b);
            if (b != 0) {
                for (int i = 0; i < n; ++i)
                    Color(i) = bottom.Color(i);
            }
        }
        return;
    }
    if (t == 255) {
        for (int i = 0; i < n; ++i)
            Color(i) = top.Color(i);
    } else if (t > 0) {
        for (int i = 0; i < n; ++i) {
            const int bc = bottom.Color(i);
            Color(i) = static_cast<unsigned char>(bc + (top.Color(i) - bc) * t / 255);
        }
    } else {
        for (int i = 0; i < n; ++i)
            Color(i) = bottom.Color(i);
    }
}

template <>
void Pixel<unsigned short>::CompositeOver(const Pixel& top, const Pixel& bottom) {
    constexpr int kMax = 32768;
    const int n = format.colorChannels;
    const int t = *top.Alpha();
    if (bottom.format.hasAlpha) {
        const int share = *bottom.Alpha() * (kMax - t) / kMax;
        const int alpha = t + share;
        if (alpha > 0) {
            for (int i = 0; i < n; ++i) {
                Color(i) = static_cast<unsigned short>(
                    (share * bottom.Color(i) + t * top.Color(i)) / alpha);
            }
        }
        *Alpha() = static_cast<unsigned short>(alpha);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const int bc = bottom.Color(i);
        Color(i) = static_cast<unsigned short>(bc + (top.Color(i) - bc) * t / kMax);
    }
}

}  // namespace pigmora
