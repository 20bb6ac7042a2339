// Which dabs can no longer change a mask canvas (32-bit premultiplied ARGB, painted white), so
// that a mask of many strokes costs the pixels its strokes still change rather than the dabs
// it stamps. The painter's source-over leaves a white pixel of alpha a under a white dab pixel
// of alpha c once a reaches a threshold that depends on c alone (254 for the peak of a mask
// dab), and destination-out leaves it up to a limit; both are read off the painter itself.
// A dab whose every pixel meets them is left out, which gives the same bytes as stamping it.
//
// The canvas is cut into square blocks whose lowest and highest alpha are found by a scan when
// a dab asks, and forgotten when a stamped dab overlaps the block. One object per canvas and
// thread; the canvas must not change behind it except through stamps it is told of.
//
// It also stamps dabs itself where the painter's results follow the integer arithmetic its
// source-over and destination-out use (checked once against the painter): on the alpha alone,
// eight pixels at a time, and large dabs a band of canvas rows at a time, which gives the
// painter's bytes at a fraction of its time.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include <QImage>
#include <QRect>

namespace pigmora {

class MaskCoverage {
public:
    explicit MaskCoverage(const QImage* canvas);

    // Whether stamping `dab` (white, premultiplied) with its top-left corner at `corner`
    // (canvas pixels) would leave every pixel of the canvas as it is; source-over when
    // painting, destination-out when erasing.
    bool LeavesUnchanged(const QImage& dab, const QPoint& corner, bool erase);
    // A dab was stamped over `square`.
    void Stamped(const QRect& square);
    // Stamps `dab` (white, premultiplied) with its top-left corner at `corner` as the painter
    // would, source-over or destination-out, by a few integer operations a pixel on the
    // alpha alone (the canvas stays white); false, with nothing done, where the painter's
    // results measured once do not follow that arithmetic, and the caller paints. A painter
    // spends most of a large dab's time on the general case of a colour canvas.
    bool Stamp(const QImage& dab, const QPoint& corner, bool erase);
    // Whether Stamp and StampAll can do the work for `dab`.
    bool CanStamp(const QImage& dab) const;
    // Stamp of the dab at each corner in turn, a band of canvas rows at a time, so that the
    // rows stay in the cache while every dab passes over them; each pixel sees the dabs in
    // the same order. `alpha`, when given, is the dab's alpha as Format_Alpha8, read in its
    // place. Stamped is called for each corner. Callers check CanStamp(dab) first.
    void StampAll(const QImage& dab, const QImage* alpha, const std::vector<QPoint>& corners,
                  bool erase);
    // How many dabs were stamped, for seeing the work a mask cost.
    long long Stamps() const { return stamps_; }

private:
    static constexpr int kBlock = 16;
    struct Block {
        bool known = false;
        bool white = false;  // every pixel is (a, a, a, a)
        std::uint8_t lowest = 0;
        std::uint8_t highest = 0;
    };
    // Per dab pixel: the alpha a canvas pixel must reach (painting) or stay within (erasing).
    struct DabBounds {
        QImage dab;  // held, so that its pixels (the key) are not reused while listed
        bool erase = false;
        std::vector<std::uint8_t> bound;
        std::uint8_t strictest = 0;
    };

    // Per dab row, the columns from the first to past the last pixel of any alpha.
    struct DabSpans {
        QImage dab;
        std::vector<std::pair<int, int>> rows;
    };

    const DabBounds& BoundsOf(const QImage& dab, bool erase);
    const DabSpans& SpansOf(const QImage& dab);
    void StampRows(const QImage& dab, const QImage* alpha, const DabSpans& spans,
                   const QPoint& corner, bool erase, int y0, int y1);
    Block& BlockAt(int bx, int by);

    const QImage* canvas_;
    int columns_ = 0;
    int rows_ = 0;
    std::vector<Block> blocks_;
    std::vector<DabBounds> dabs_;
    std::vector<DabSpans> spans_;
    long long stamps_ = 0;
};

}  // namespace pigmora
