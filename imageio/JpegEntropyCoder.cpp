#include "imageio/JpegEntropyCoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

// jerror.h needs the message table macro of jpeglib.h's companion.
#include <jerror.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "image/ParallelFor.h"
#include "imageio/JpegHuffmanCodes.h"

namespace pigmora {

namespace {

// The largest magnitude categories of 8-bit samples: a DC difference and an AC coefficient.
constexpr int kMaxDcBits = 11;
constexpr int kMaxAcBits = 10;
// The most blocks an MCU of one scan may hold.
constexpr int kMaxBlocksInMcu = 10;

// The code of every symbol of a Huffman table with room for the value bits that follow it, as
// many as the symbol's magnitude category (its low four bits) says, and the length of both;
// length 0 where it has no code. A value's bits are then one OR away from its symbol's code.
struct HuffmanCodes {
    std::uint32_t code[256] = {};
    int size[256] = {};
    // Whether every symbol a baseline block may need has a code: the coder then need not ask.
    bool complete = false;
};

// The canonical codes of the table's counts and symbols; false where the table is not one
// a decoder could read (libjpeg then refuses it in its own coding).
bool MakeCodes(const JHUFF_TBL* table, bool dc, HuffmanCodes& codes) {
    CanonicalCodes canonical;
    if (!table || !MakeCanonicalCodes(*table, canonical))
        return false;
    const int maxSymbol = dc ? 15 : 255;
    for (int p = 0; p < canonical.count; ++p) {
        const int symbol = table->huffval[p];
        if (symbol > maxSymbol || codes.size[symbol] != 0)
            return false;
        const int category = symbol & 15;
        codes.code[symbol] = canonical.code[p] << category;
        codes.size[symbol] = canonical.size[p] + category;
    }
    codes.complete = true;
    for (int category = 0; category <= (dc ? kMaxDcBits : kMaxAcBits); ++category)
        for (int run = 0; run < (dc ? 1 : 16); ++run)
            if ((category > 0 || run == 0 || run == 15) && codes.size[run << 4 | category] == 0)
                codes.complete = false;
    return true;
}

// The place of each coefficient of a block (natural order) in the zigzag order.
constexpr std::array<int, 64> ZigzagPlaces() {
    std::array<int, 64> places{};
    for (int k = 0; k < 64; ++k)
        places[std::size_t(kJpegNaturalOrder[k])] = k;
    return places;
}

// For each row of a block and each set of its nonzero coefficients (a byte, bit x for column
// x), the same coefficients as bits of the zigzag order: a block's mask in zigzag order is then
// eight lookups, where the coefficients one by one in that order are 64 dependent loads.
struct ZigzagMasks {
    std::uint64_t rows[8][256] = {};
};

constexpr ZigzagMasks MakeZigzagMasks() {
    constexpr std::array<int, 64> places = ZigzagPlaces();
    ZigzagMasks masks;
    for (int row = 0; row < 8; ++row)
        for (int set = 0; set < 256; ++set)
            for (int x = 0; x < 8; ++x)
                if (set & (1 << x))
                    masks.rows[row][set] |= std::uint64_t(1) << places[std::size_t(row * 8 + x)];
    return masks;
}

constexpr ZigzagMasks kZigzagMasks = MakeZigzagMasks();

// Bit n of the result set where coefficient n (natural order) of the block is nonzero.
std::uint64_t NonZeroInNaturalOrder(const JCOEF* block) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const auto zeros = [&](int from) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + from));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + from + 8));
        const __m128i flags = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
        return std::uint64_t(unsigned(_mm_movemask_epi8(flags))) << from;
    };
    return ~(zeros(0) | zeros(16) | zeros(32) | zeros(48));
#else
    std::uint64_t nonZero = 0;
    for (int n = 0; n < 64; ++n)
        nonZero |= std::uint64_t(block[n] != 0) << n;
    return nonZero;
#endif
}

std::uint64_t NonZeroInZigzagOrder(const JCOEF* block) {
    const std::uint64_t natural = NonZeroInNaturalOrder(block);
    const auto row = [&](int r) { return kZigzagMasks.rows[r][(natural >> (8 * r)) & 0xFF]; };
    return row(0) | row(1) | row(2) | row(3) | row(4) | row(5) | row(6) | row(7);
}

// The bits JPEG sends for a value after its magnitude category, for every value of a category
// up to 11: the category, and the value in as many bits (a negative value as its ones'
// complement). Index value + kLargestMagnitude.
constexpr int kLargestMagnitude = (1 << kMaxDcBits) - 1;

struct MagnitudeCodes {
    std::uint8_t category[2 * kLargestMagnitude + 1] = {};
    std::uint16_t bits[2 * kLargestMagnitude + 1] = {};
};

constexpr MagnitudeCodes MakeMagnitudeCodes() {
    MagnitudeCodes codes;
    for (int v = -kLargestMagnitude; v <= kLargestMagnitude; ++v) {
        const int category = std::bit_width(unsigned(v < 0 ? -v : v));
        codes.category[v + kLargestMagnitude] = std::uint8_t(category);
        codes.bits[v + kLargestMagnitude] =
            std::uint16_t(unsigned(v < 0 ? v - 1 : v) & ((1u << category) - 1));
    }
    return codes;
}

constexpr MagnitudeCodes kMagnitudeCodes = MakeMagnitudeCodes();

// Swaps a word between the machine's byte order and the stream's (either way).
std::uint64_t FromBigEndian(std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::little)
        return __builtin_bswap64(v);
    else
        return v;
}

// Bits, most significant first, into bytes without stuffing (the strips' bytes are stuffed
// once they have their place in the stream), through a 64-bit accumulator that is written out
// whole. The state is copied into a Coder's locals for each block: the byte stores may alias
// any member and would make the compiler reload each one after every store.
class BitWriter {
public:
    // The most bytes one block can add: 63 coefficients of 26 bits, sixteen-zero runs between
    // them and the DC, with the accumulator's eight.
    static constexpr std::size_t kBlockRoom = 256;

    explicit BitWriter(std::size_t expected)
        : bytes_(std::max<std::size_t>(expected, 4 * kBlockRoom)),
          next_(bytes_.data()),
          end_(bytes_.data() + bytes_.size()) {}

    class Coder {
    public:
        explicit Coder(BitWriter& writer) : writer_(writer) {
            if (std::size_t(writer.end_ - writer.next_) < kBlockRoom)
                writer.Grow();
            next_ = writer.next_;
            acc_ = writer.acc_;
            free_ = writer.free_;
        }
        ~Coder() {
            writer_.used_ = std::size_t(next_ - writer_.bytes_.data());
            writer_.next_ = next_;
            writer_.acc_ = acc_;
            writer_.free_ = free_;
        }
        Coder(const Coder&) = delete;
        Coder& operator=(const Coder&) = delete;

        // The low `size` bits of bits (size 1 to 32, the bits above them zero).
        void Put(std::uint32_t bits, int size) {
            if (size < free_) {
                acc_ = acc_ << size | bits;
                free_ -= size;
                return;
            }
            // The bits that do not fit stay in the accumulator, above them bits already
            // written, which the next 64 shift out before it is written again.
            size -= free_;
            const std::uint64_t full = acc_ << free_ | std::uint64_t(bits) >> size;
            const std::uint64_t bigEndian = FromBigEndian(full);
            std::memcpy(next_, &bigEndian, 8);
            next_ += 8;
            acc_ = bits;
            free_ = 64 - size;
        }

    private:
        BitWriter& writer_;
        unsigned char* next_;
        std::uint64_t acc_;
        int free_;
    };

    // The bytes with the last one's unused bits zero, and eight zero bytes more, so that a
    // reader may always look eight bytes ahead; bits is the count of bits written.
    std::vector<unsigned char> Finish(std::uint64_t& bits) {
        const int held = 64 - free_;
        bits = std::uint64_t(used_) * 8 + std::uint64_t(held);
        bytes_.resize(used_ + 16, 0);
        const std::uint64_t left = held > 0 ? acc_ << free_ : 0;
        for (int i = 0; i < (held + 7) / 8; ++i)
            bytes_[used_++] = static_cast<unsigned char>(left >> (56 - 8 * i));
        bytes_.resize(used_ + 8);
        std::fill(bytes_.begin() + std::ptrdiff_t(used_), bytes_.end(), 0);
        return std::move(bytes_);
    }

private:
    void Grow() {
        bytes_.resize(bytes_.size() * 2);
        next_ = bytes_.data() + used_;
        end_ = bytes_.data() + bytes_.size();
    }

    std::vector<unsigned char> bytes_;
    unsigned char* next_;
    unsigned char* end_;
    std::size_t used_ = 0;
    std::uint64_t acc_ = 0;
    int free_ = 64;
};

// A block's DC difference from prediction and its AC run lengths; false for a coefficient
// outside the baseline range or a symbol the tables have no code for. Tables that are complete
// need not be asked for each symbol.
template <bool kComplete>
bool CodeBlock(BitWriter& writer, const JCOEF* block, int& prediction, const HuffmanCodes& dc,
               const HuffmanCodes& ac) {
    const std::uint8_t* const categories = kMagnitudeCodes.category + kLargestMagnitude;
    const std::uint16_t* const valueBits = kMagnitudeCodes.bits + kLargestMagnitude;
    BitWriter::Coder out(writer);
    const int diff = block[0] - prediction;
    prediction = block[0];
    if (unsigned(diff + kLargestMagnitude) > unsigned(2 * kLargestMagnitude))
        return false;
    const int dcSymbol = categories[diff];
    if (!kComplete && dc.size[dcSymbol] == 0)
        return false;
    out.Put(dc.code[dcSymbol] | valueBits[diff], dc.size[dcSymbol]);

    constexpr int kLargestAc = (1 << kMaxAcBits) - 1;
    // Bit 0 of the mask is the coefficient after the last one coded.
    std::uint64_t nonZero = NonZeroInZigzagOrder(block) >> 1;
    const int* order = kJpegNaturalOrder;
    while (nonZero != 0) {
        int run = std::countr_zero(nonZero);
        // At most 62: bit 63 of the mask is clear.
        nonZero >>= run + 1;
        order += run + 1;
        for (; run > 15; run -= 16) {
            if (!kComplete && ac.size[0xF0] == 0)
                return false;
            out.Put(ac.code[0xF0], ac.size[0xF0]);
        }
        const int v = block[*order];
        if (unsigned(v + kLargestAc) > unsigned(2 * kLargestAc))
            return false;
        const int symbol = (run << 4) | categories[v];
        if (!kComplete && ac.size[symbol] == 0)
            return false;
        out.Put(ac.code[symbol] | valueBits[v], ac.size[symbol]);
    }
    if (order != kJpegNaturalOrder + 63) {
        if (!kComplete && ac.size[0] == 0)
            return false;
        out.Put(ac.code[0], ac.size[0]);
    }
    return true;
}

// The scan's layout: the components' sampling, block counts and tables.
struct Scan {
    int components = 0;
    int h[MAX_COMPONENTS] = {}, v[MAX_COMPONENTS] = {};
    JDIMENSION wide[MAX_COMPONENTS] = {}, tall[MAX_COMPONENTS] = {};
    const HuffmanCodes* dc[MAX_COMPONENTS] = {};
    const HuffmanCodes* ac[MAX_COMPONENTS] = {};
    int mcuColumns = 0, mcuRows = 0;
    // Whether all the tables are complete.
    bool complete = true;
};

// The compressor codes the blocks of an MCU beyond the image's own as copies of the block
// before them with no AC energy: a zero DC difference and an end of block.
bool CodeBlockBeyond(BitWriter& writer, const HuffmanCodes& dc, const HuffmanCodes& ac) {
    if (dc.size[0] == 0 || ac.size[0] == 0)
        return false;
    BitWriter::Coder out(writer);
    out.Put((dc.code[0] << ac.size[0]) | ac.code[0], dc.size[0] + ac.size[0]);
    return true;
}

// MCU rows first..last - 1 coded into out; predictions are the DC values the strip starts
// from, one per component.
template <bool kComplete>
bool CodeStrip(const Scan& scan, const std::vector<JBLOCKARRAY>& rows, int first, int last,
               int* predictions, BitWriter& out) {
    for (int row = first; row < last; ++row) {
        for (int column = 0; column < scan.mcuColumns; ++column) {
            for (int c = 0; c < scan.components; ++c) {
                const HuffmanCodes& dc = *scan.dc[c];
                const HuffmanCodes& ac = *scan.ac[c];
                for (int y = 0; y < scan.v[c]; ++y) {
                    const JDIMENSION by = JDIMENSION(row * scan.v[c] + y);
                    for (int x = 0; x < scan.h[c]; ++x) {
                        const JDIMENSION bx = JDIMENSION(column * scan.h[c] + x);
                        const bool ok =
                            by < scan.tall[c] && bx < scan.wide[c]
                                ? CodeBlock<kComplete>(out, rows[std::size_t(c)][by][bx],
                                                       predictions[c], dc, ac)
                                : CodeBlockBeyond(out, dc, ac);
                        if (!ok)
                            return false;
                    }
                }
            }
        }
    }
    return true;
}

// The DC value of each component's last block in MCU row `row`: the prediction the row
// after it starts from (blocks beyond the image repeat the one before them).
void LastDcOfRow(const Scan& scan, const std::vector<JBLOCKARRAY>& rows, int row,
                 int* predictions) {
    const int column = scan.mcuColumns - 1;
    for (int c = 0; c < scan.components; ++c) {
        const JDIMENSION by = std::min(JDIMENSION((row + 1) * scan.v[c]), scan.tall[c]) - 1;
        const JDIMENSION bx = std::min(JDIMENSION((column + 1) * scan.h[c]), scan.wide[c]) - 1;
        predictions[c] = rows[std::size_t(c)][by][bx][0];
    }
}

// Whether the compressor writes one baseline Huffman scan of all its components, interleaved.
bool IsPlainScan(const jpeg_compress_struct& info) {
    if (info.optimize_coding || info.arith_code || info.progressive_mode ||
        info.scan_info != nullptr || info.restart_interval != 0 || info.restart_in_rows != 0 ||
        info.data_precision != 8 || info.num_components < 2 ||
        info.num_components > MAX_COMPS_IN_SCAN)
        return false;
    int blocks = 0;
    for (int c = 0; c < info.num_components; ++c)
        blocks += info.comp_info[c].h_samp_factor * info.comp_info[c].v_samp_factor;
    return blocks <= kMaxBlocksInMcu;
}

// The stuffed bytes of the stream from strip `i` on: those whose first bit is in the strip.
// offsets[s] is the first bit of strip s in the stream, offsets.back() the end; a last byte
// in part is padded with ones.
std::vector<unsigned char> PlaceStrip(const std::vector<std::vector<unsigned char>>& raw,
                                      const std::vector<std::uint64_t>& offsets, std::size_t i) {
    const std::uint64_t start = offsets[i], end = offsets[i + 1], total = offsets.back();
    const std::uint64_t firstByte = (start + 7) / 8;
    const std::uint64_t endByte = (end + 7) / 8;
    std::vector<unsigned char> out;
    if (endByte <= firstByte)
        return out;
    const std::uint64_t owned = endByte - firstByte;
    // The bytes that lie wholly in this strip, from its own bits at one shift.
    const std::uint64_t whole = end >= firstByte * 8 + 8 ? (end - firstByte * 8) / 8 : 0;
    out.resize(std::size_t(owned + owned / 64 + 16));
    const unsigned char* in = raw[i].data();
    const int shift = int(firstByte * 8 - start);
    unsigned char* o = out.data();
    std::size_t n = 0;
    std::uint64_t j = 0;
    // Eight bytes at a time, each written as it is unless one of them is 0xFF: about one word
    // in thirty holds one.
    for (; j + 8 <= whole; j += 8) {
        if (n + 16 > out.size()) {
            out.resize(out.size() * 2);
            o = out.data();
        }
        std::uint64_t bigEndian;
        std::memcpy(&bigEndian, in + j, 8);
        const std::uint64_t word =
            FromBigEndian(bigEndian) << shift | std::uint64_t(in[j + 8]) >> (8 - shift);
        const std::uint64_t inverse = ~word;
        if (((inverse - 0x0101010101010101u) & ~inverse & 0x8080808080808080u) == 0) {
            bigEndian = FromBigEndian(word);
            std::memcpy(o + n, &bigEndian, 8);
            n += 8;
            continue;
        }
        for (int b = 56; b >= 0; b -= 8) {
            const auto byte = static_cast<unsigned char>(word >> b);
            o[n++] = byte;
            if (byte == 0xFF)
                o[n++] = 0;
        }
    }
    for (; j < whole; ++j) {
        const unsigned window = unsigned(in[j]) << 8 | in[j + 1];
        const auto byte = static_cast<unsigned char>(window >> (8 - shift));
        if (n + 2 > out.size()) {
            out.resize(out.size() * 2);
            o = out.data();
        }
        o[n++] = byte;
        if (byte == 0xFF)
            o[n++] = 0;
    }
    // A byte that reaches into the strips after this one, or past the end.
    for (std::uint64_t k = firstByte + whole; k < endByte; ++k) {
        unsigned byte = 0;
        std::size_t s = i;
        for (std::uint64_t b = k * 8; b < k * 8 + 8; ++b) {
            while (s + 1 < raw.size() && b >= offsets[s + 1])
                ++s;
            const std::uint64_t local = b - offsets[s];
            const unsigned bit =
                b >= total ? 1u : (raw[s][std::size_t(local / 8)] >> (7 - local % 8)) & 1u;
            byte = byte << 1 | bit;
        }
        if (n + 2 > out.size())
            out.resize(out.size() + 16);
        out[n++] = static_cast<unsigned char>(byte);
        if (byte == 0xFF)
            out[n++] = 0;
    }
    out.resize(n);
    return out;
}

// Ends the compressor's entropy coding before it begins: the first progress report of the
// last pass comes after its headers and before its first MCU row.
void StopAtFirstRow(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegEntropyStop*>(info->progress)->jump, 1);
}

// The bytes through the destination, which the compressor's own writing leaves with room.
void Emit(jpeg_compress_struct& info, const unsigned char* data, std::size_t size) {
    jpeg_destination_mgr* dest = info.dest;
    while (size > 0) {
        const std::size_t n = std::min(size, dest->free_in_buffer);
        std::memcpy(dest->next_output_byte, data, n);
        dest->next_output_byte += n;
        dest->free_in_buffer -= n;
        data += n;
        size -= n;
        if (dest->free_in_buffer == 0 && !dest->empty_output_buffer(&info))
            ERREXIT(&info, JERR_CANT_SUSPEND);
    }
}

}  // namespace

std::size_t JpegEntropyCode::Size() const {
    std::size_t n = 0;
    for (const auto& s : strips_)
        n += s.size();
    return n;
}

JpegEntropyCode CodeJpegEntropy(const jpeg_compress_struct& info,
                                const std::vector<JBLOCKARRAY>& rows, int stripMcuRows) {
    JpegEntropyCode code;
    if (!IsPlainScan(info) || int(rows.size()) != info.num_components)
        return code;
    HuffmanCodes tables[2][NUM_HUFF_TBLS];
    bool made[2][NUM_HUFF_TBLS] = {};
    Scan scan;
    scan.components = info.num_components;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& comp = info.comp_info[c];
        const int numbers[2] = {comp.dc_tbl_no, comp.ac_tbl_no};
        for (int kind = 0; kind < 2; ++kind) {
            const int t = numbers[kind];
            if (t < 0 || t >= NUM_HUFF_TBLS)
                return code;
            const JHUFF_TBL* table =
                kind == 0 ? info.dc_huff_tbl_ptrs[t] : info.ac_huff_tbl_ptrs[t];
            if (!made[kind][t] && !MakeCodes(table, kind == 0, tables[kind][t]))
                return code;
            made[kind][t] = true;
        }
        scan.dc[c] = &tables[0][comp.dc_tbl_no];
        scan.ac[c] = &tables[1][comp.ac_tbl_no];
        scan.complete = scan.complete && scan.dc[c]->complete && scan.ac[c]->complete;
        scan.h[c] = comp.h_samp_factor;
        scan.v[c] = comp.v_samp_factor;
        scan.wide[c] = comp.width_in_blocks;
        scan.tall[c] = comp.height_in_blocks;
        if (scan.wide[c] == 0 || scan.tall[c] == 0)
            return code;
    }
    scan.mcuColumns = int((info.image_width + 8 * JDIMENSION(info.max_h_samp_factor) - 1) /
                          (8 * JDIMENSION(info.max_h_samp_factor)));
    scan.mcuRows = int(info.total_iMCU_rows);
    if (scan.mcuColumns <= 0 || scan.mcuRows <= 0)
        return code;

    const int perStrip = std::max(stripMcuRows, 1);
    const int strips = (scan.mcuRows + perStrip - 1) / perStrip;
    int blocksInMcu = 0;
    for (int c = 0; c < scan.components; ++c)
        blocksInMcu += scan.h[c] * scan.v[c];
    const std::size_t expected =
        std::size_t(blocksInMcu) * std::size_t(scan.mcuColumns) * std::size_t(perStrip) * 8;
    std::vector<std::vector<unsigned char>> raw(static_cast<std::size_t>(strips));
    std::vector<std::uint64_t> offsets(std::size_t(strips) + 1, 0);
    std::vector<char> ok(std::size_t(strips), 0);
    ParallelFor(strips, [&](int s) {
        const int first = s * perStrip;
        const int last = std::min(first + perStrip, scan.mcuRows);
        int predictions[MAX_COMPONENTS] = {};
        if (first > 0)
            LastDcOfRow(scan, rows, first - 1, predictions);
        BitWriter out(expected);
        ok[std::size_t(s)] = scan.complete
                                 ? CodeStrip<true>(scan, rows, first, last, predictions, out)
                                 : CodeStrip<false>(scan, rows, first, last, predictions, out);
        raw[std::size_t(s)] = out.Finish(offsets[std::size_t(s) + 1]);
    });
    if (std::find(ok.cbegin(), ok.cend(), 0) != ok.cend())
        return code;
    for (std::size_t s = 1; s < offsets.size(); ++s)
        offsets[s] += offsets[s - 1];
    code.strips_.resize(std::size_t(strips));
    ParallelFor(strips, [&](int s) {
        code.strips_[std::size_t(s)] = PlaceStrip(raw, offsets, std::size_t(s));
    });
    code.coded_ = true;
    return code;
}

void WriteJpegEntropyCode(jpeg_compress_struct& info, JpegEntropyCode& code) {
    code.stop_.pub.progress_monitor = StopAtFirstRow;
    jpeg_progress_mgr* const previous = info.progress;
    info.progress = &code.stop_.pub;
    if (setjmp(code.stop_.jump) == 0) {
        // Returns only for a compressor with no rows to code, which wrote all itself.
        jpeg_finish_compress(&info);
        info.progress = previous;
        return;
    }
    info.progress = previous;
    for (const auto& s : code.strips_)
        Emit(info, s.data(), s.size());
    const unsigned char end[2] = {0xFF, JPEG_EOI};
    Emit(info, end, sizeof end);
    info.dest->term_destination(&info);
    jpeg_abort(reinterpret_cast<j_common_ptr>(&info));
}

}  // namespace pigmora
