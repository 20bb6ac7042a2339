/*
 * Chooses the side of the square ink dab and fills the dab with coverages scaled from 8 bits to
 * 0..32768. The caller is expected to size the dab with InkDabSide before ResampleInkDab fills it,
 * though any one-channel dab size is handled.
 */
#include "strokes/InkDab.h"

#include <algorithm>
#include <cmath>

#include "image/RenderException.h"
#include "imageops/PixelSampling.h"

namespace pigmora {

// A 300 by 100 texture with size 80.5 compares 150 with 81 and gives 150.
int InkDabSide(const Image<unsigned char>& texture, float size) {
    const double half = std::ceil(double(std::max(texture.Width(), texture.Height())) * 0.5);
    const float rounded = std::ceil(size);
    double side = half;
    if (double(rounded) > side)  // a NaN size never wins
        side = double(rounded);
    if (!(side >= kMinimumInkDabSide))
        return kMinimumInkDabSide;
    if (side >= kMaximumInkDabSide)
        return kMaximumInkDabSide;
    return int(side);
}

void ResampleInkDab(const Image<unsigned char>& texture, Image<unsigned short>& dab) {
    if (dab.format.totalChannels != 1)
        throw RenderException();
    const Rect& d = dab.GetRect();
    const Rect& t = texture.GetRect();
    const double w = texture.Width(), h = texture.Height();
    const int side = d.Width();
    const bool alpha = texture.format.hasAlpha;
    const int coverageIndex = alpha ? texture.format.colorChannels : 0;
    Pixel<unsigned char> sample(texture.format);
    sample.Fill(0);
    for (int y = d.y0; y < d.y1; ++y) {
        unsigned short* out = dab.PixelPointer(d.x0, y);
        // Column and row scale separately: in a dab 100 pixels wide, column 50 of a 200 pixel
        // texture reads at 100.
        const double py = double(y - d.y0) * h / double(d.Height());
        for (int x = d.x0; x < d.x1; ++x, out += dab.pixelStep) {
            const double px = double(x - d.x0) * w / double(side);
            if (!(px >= t.x0 && px < t.x1 && py >= t.y0 && py < t.y1)) {
                *out = 0;
                continue;
            }
            SampleBilinear(texture, px, py, sample);
            // Full coverage 255 becomes exactly 32768 and 128 becomes 16448. Without alpha, a
            // black first channel gives full coverage and white gives none.
            int v = sample.values[coverageIndex];
            if (!alpha)
                v = 255 - v;
            *out = (unsigned short)std::min((v * 32768 + 128) / 255, 32768);
        }
    }
}

}  // namespace pigmora
