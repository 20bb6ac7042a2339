// JPEG files made from chosen quantised coefficients, for the tests of the entropy coder and
// decoder: the same coefficients on every run, of the kinds that stress a Huffman coder (flat,
// sparse, extreme, photo-like), in any sampling, written by libjpeg or through the coder.
#pragma once

#include <functional>
#include <vector>

namespace pigmora {

// The value of coefficient k (natural order) of block (bx, by) of component c.
using CoefficientFunction = std::function<int(int c, int bx, int by, int k)>;

struct Compression {
    int width = 16;
    int height = 16;
    int hSampling = 2;
    int vSampling = 2;
    int quality = 90;
    CoefficientFunction coefficient;
    bool optimize = false;
    int restartRows = 0;
    int restartMcus = 0;  // used where restartRows is 0
    bool progressive = false;
};

// Settings of width w, height h, luma sampling hs x vs, the quality and the coefficients.
Compression MakeCompression(int w, int h, int hs, int vs, int quality, CoefficientFunction f);

// The file libjpeg writes from the coefficients, with jpeg_finish_compress or, where
// stripMcuRows > 0 and the coder takes the settings, through the coder; coded says which.
// Empty where libjpeg failed.
std::vector<unsigned char> Compress(const Compression& s, int stripMcuRows, bool& coded);

// Flat blocks: a DC that drifts and nothing else (zero differences, runs to the end of block).
int Flat(int c, int bx, int by, int k);
// Lone coefficients far apart in the zigzag order: runs of 16 zeros and more, and blocks that
// end on their last coefficient (no end of block).
int Sparse(int c, int bx, int by, int k);
// The largest magnitudes a baseline file holds, by sign, and every other one: codes of all
// lengths, DC differences of the eleventh category, many 0xFF bytes to stuff.
int Extreme(int c, int bx, int by, int k);
// Real photo-like energy: most coefficients small, high frequencies mostly zero.
int Natural(int c, int bx, int by, int k);

}  // namespace pigmora
