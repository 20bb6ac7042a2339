// How the components of one pixel are laid out and what they mean. Every format the system
// creates has straight alpha, alpha last; Premultiply/Unpremultiply switch straightAlpha.
// The alpha component sits at index colorChannels when alphaLast, else at 0.
#pragma once

namespace pigmora {

// Colour space codes, shared with the host colour record (KVColor).
enum ColorSpaceCode : int {
    kColorSpaceRGB = 0,
    kColorSpaceHSB = 1,
    kColorSpaceCMYK = 2,
    kColorSpaceLab = 3,
    kColorSpaceGray = 4,
    kColorSpaceDuotone = 500,
    // Data without colour meaning (single-channel images) and formats not filled in yet;
    // matches every colour space in comparisons.
    kColorSpaceUnspecified = 666,
};

struct PixelFormat {
    int colorSpace = kColorSpaceUnspecified;
    int colorChannels = 0;
    bool hasAlpha = false;
    int straightAlpha = 1;
    int alphaLast = 1;
    int totalChannels = 0;  // derived: colorChannels + (hasAlpha ? 1 : 0)

    // The format not filled in yet: {666, 0, no alpha, 1, 1, 0}.
    constexpr PixelFormat() = default;
    constexpr PixelFormat(int space, int colors, bool alpha, int straight = 1, int last = 1)
        : colorSpace(space),
          colorChannels(colors),
          hasAlpha(alpha),
          straightAlpha(straight),
          alphaLast(last),
          totalChannels(colors + (alpha ? 1 : 0)) {}
    constexpr PixelFormat(const PixelFormat& o)
        : PixelFormat(o.colorSpace, o.colorChannels, o.hasAlpha, o.straightAlpha, o.alphaLast) {}
    // The other format with hasAlpha replaced.
    constexpr PixelFormat(const PixelFormat& o, bool alpha)
        : PixelFormat(o.colorSpace, o.colorChannels, alpha, o.straightAlpha, o.alphaLast) {}
    constexpr PixelFormat& operator=(const PixelFormat& o) {
        colorSpace = o.colorSpace;
        colorChannels = o.colorChannels;
        hasAlpha = o.hasAlpha;
        straightAlpha = o.straightAlpha;
        alphaLast = o.alphaLast;
        totalChannels = colorChannels + (hasAlpha ? 1 : 0);
        return *this;
    }

    // Equal colour spaces (or either unspecified), equal colour channel counts, equal
    // hasAlpha, and with alpha equal straightAlpha. alphaLast is not compared.
    constexpr bool IsCompatible(const PixelFormat& o) const {
        return (colorSpace == o.colorSpace || colorSpace == kColorSpaceUnspecified ||
                o.colorSpace == kColorSpaceUnspecified) &&
               colorChannels == o.colorChannels && hasAlpha == o.hasAlpha &&
               (!hasAlpha || straightAlpha == o.straightAlpha);
    }

    constexpr int AlphaIndex() const { return alphaLast ? colorChannels : 0; }
    // Position of colour component i (0 .. colorChannels - 1) within the pixel.
    constexpr int ColorIndex(int i) const { return (hasAlpha && !alphaLast) ? i + 1 : i; }

    static constexpr PixelFormat RGB() { return PixelFormat(kColorSpaceRGB, 3, false); }
    static constexpr PixelFormat RGBA() { return PixelFormat(kColorSpaceRGB, 3, true); }
    static constexpr PixelFormat SingleChannel() {
        return PixelFormat(kColorSpaceUnspecified, 1, false);
    }

    friend constexpr bool operator==(const PixelFormat& a, const PixelFormat& b) {
        return a.colorSpace == b.colorSpace && a.colorChannels == b.colorChannels &&
               a.hasAlpha == b.hasAlpha && a.straightAlpha == b.straightAlpha &&
               a.alphaLast == b.alphaLast;
    }
};

}  // namespace pigmora
