// JPEG files made from chosen quantised coefficients, for the tests of the entropy coder and
// decoder: the same coefficients on every run, of the kinds that stress a Huffman coder (flat,
// sparse, extreme, photo-like), in any sampling, written by libjpeg or through the coder.
#pragma once

#include <functional>
#include <vector>

struct jpeg_compress_struct;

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
    // Changes the compressor's settings after all the others (tables of one's own).
    std::function<void(jpeg_compress_struct&)> adjust;
};

// Settings of width w, height h, luma sampling hs x vs, the quality and the coefficients.
Compression MakeCompression(int w, int h, int hs, int vs, int quality, CoefficientFunction f);

// Leaves out of the compressor's Huffman tables (the DC and AC ones of each number in use) the
// symbols of a magnitude category above `largest`: tables that still make a valid code.
void KeepCategoriesUpTo(jpeg_compress_struct& info, int largest);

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
// Each block's nonzero coefficients a fixed gap apart in the zigzag order, the gap and the
// first one's place going through every value over the blocks: every run of zeros from 0 to
// 62, sixteen-zero runs one to three times before a coefficient, blocks that end on their last
// coefficient and blocks that end in an end of block; the values go through every category,
// by sign. A luma of 64 x 64 blocks holds every gap and place.
int Runs(int c, int bx, int by, int k);
// Real photo-like energy: most coefficients small, high frequencies mostly zero.
int Natural(int c, int bx, int by, int k);

}  // namespace pigmora
