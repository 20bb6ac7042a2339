/*
 * Composites one straight-alpha pixel over another, channel by channel, at 8 or 16 bits. The 8-bit
 * version takes the bottom's weight and the result alpha from a 256 x 256 table filled on first
 * use, while the 16-bit version computes both for each pixel. A bottom without alpha counts as
 * opaque, and then no alpha is written to the result. The top must have an alpha component, since
 * it is read unconditionally.
 */
#include "image/Pixel.h"

#include <array>

namespace pigmora {

namespace {
using Table = std::array<CompositeEntry, 256 * 256>;

const Table& BuildTable() {
    // Initialising a function-local static is thread-safe in C++, so concurrent first calls fill
    // the table just once.
    static const Table table = [] {
        Table t{};
        for (int i = 0; i < 256; ++i) {
            for (int j = 0; j < 256; ++j) {
                const int w = j * (255 - i) / 255;
                // For i = j = 128, w is 128 * 127 / 255 = 63 and the alpha 191. As w never exceeds
                // 255 - i, the sum fits a byte.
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

// The colour channels' places are taken once: a store through the values may alias the
// formats, so reading those in the loops would reload them after every channel.
template <>
void Pixel<unsigned char>::CompositeOver(const Pixel& top, const Pixel& bottom) {
    const int n = format.colorChannels;
    unsigned char* out = values + format.ColorIndex(0);
    const unsigned char* over = top.values + top.format.ColorIndex(0);
    const unsigned char* under = bottom.values + bottom.format.ColorIndex(0);
    const int t = *top.Alpha();
    if (bottom.format.hasAlpha) {
        unsigned char* alpha = Alpha();
        // Read before any store, so the result may share its components with a bottom of the same
        // layout.
        const int b = *bottom.Alpha();
        if (t == 255) {
            for (int i = 0; i < n; ++i)
                out[i] = over[i];
            *alpha = 255;
        } else if (t > 0) {
            // t > 0 keeps e.alpha above zero for the division. Colours 200 over 100 at alphas 128
            // and 128 give (63 * 100 + 200 * 128) / 191 = 167.
            const CompositeEntry& e = CompositeTable(t, b);
            for (int i = 0; i < n; ++i)
                out[i] =
                    static_cast<unsigned char>((e.bottomShare * under[i] + over[i] * t) / e.alpha);
            *alpha = e.alpha;
        } else {
            *alpha = static_cast<unsigned char>(b);
            // With both alphas zero the colours keep their old values.
            if (b != 0) {
                for (int i = 0; i < n; ++i)
                    out[i] = under[i];
            }
        }
        return;
    }
    if (t == 255) {
        for (int i = 0; i < n; ++i)
            out[i] = over[i];
    } else if (t > 0) {
        for (int i = 0; i < n; ++i) {
            const int bc = under[i];
            out[i] = static_cast<unsigned char>(bc + (over[i] - bc) * t / 255);
        }
    } else {
        for (int i = 0; i < n; ++i)
            out[i] = under[i];
    }
}

template <>
void Pixel<unsigned short>::CompositeOver(const Pixel& top, const Pixel& bottom) {
    constexpr int kMax = 32768;
    const int n = format.colorChannels;
    unsigned short* out = values + format.ColorIndex(0);
    const unsigned short* over = top.values + top.format.ColorIndex(0);
    const unsigned short* under = bottom.values + bottom.format.ColorIndex(0);
    const int t = *top.Alpha();
    if (bottom.format.hasAlpha) {
        unsigned short* alphaOut = Alpha();
        const int share = *bottom.Alpha() * (kMax - t) / kMax;
        const int alpha = t + share;
        // Alpha is zero when neither pixel contributes; skipping the loop avoids dividing by it.
        if (alpha > 0) {
            for (int i = 0; i < n; ++i)
                out[i] = static_cast<unsigned short>((share * under[i] + t * over[i]) / alpha);
        }
        *alphaOut = static_cast<unsigned short>(alpha);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const int bc = under[i];
        out[i] = static_cast<unsigned short>(bc + (over[i] - bc) * t / kMax);
    }
}

}  // namespace pigmora
