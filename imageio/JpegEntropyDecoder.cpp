#include "imageio/JpegEntropyDecoder.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include <QThreadPool>

#include "image/ParallelFor.h"
#include "imageio/JpegHuffmanCodes.h"

namespace pigmora {

namespace {

// libjpeg's own limits: the blocks of an MCU it decodes, the components of a scan.
constexpr int kMaxBlocksInMcu = D_MAX_BLOCKS_IN_MCU;
constexpr int kMaxComponents = MAX_COMPS_IN_SCAN;
// Codes this long or shorter are found with one look-up.
constexpr int kLookBits = 9;
// Zeros after the data: an MCU of ten blocks reads at most 65 codes of 31 bits a block, so a
// walk checked after each MCU never reads past them, wherever in the data it started.
static_assert(kJpegEntropyPadding >= 10 * 65 * 31 / 8 + 8);
// The smallest chunk worth a decoder of its own: falling into step takes some hundreds of bits.
constexpr std::size_t kMinimumChunk = 64 * 1024;
// MCU starts a chunk's walk may note before it falls into step, far more than it takes.
constexpr std::uint64_t kSpareMarksPerChunk = 4096;
// Marks a walk notes between its reports to the shared count.
constexpr std::size_t kMarksCountedTogether = 1024;

// A Huffman table as libjpeg derives it for decoding, with its checks.
struct Table {
    std::uint16_t look[1 << kLookBits] = {};  // length << 8 | symbol; 0 for a longer code
    std::int32_t maxCode[17] = {};            // -1 where no code has the length
    std::int32_t valueOffset[17] = {};
    std::uint8_t values[256] = {};
    int count = 0;

    // The symbol of the code at the top of `bits` and its length; -1 for no code.
    int Decode(std::uint64_t bits, int& length) const {
        const unsigned entry = look[bits >> (64 - kLookBits)];
        if (entry != 0) {
            length = int(entry >> 8);
            return int(entry & 0xFF);
        }
        return DecodeLong(bits, kLookBits + 1, length);
    }

    int DecodeLong(std::uint64_t bits, int from, int& length) const {
        for (int l = from; l <= 16; ++l) {
            const std::int32_t code = std::int32_t(bits >> (64 - l));
            if (code <= maxCode[l]) {
                const std::int32_t index = code + valueOffset[l];
                if (index < 0 || index >= count)
                    return -1;
                length = l;
                return values[index];
            }
        }
        return -1;
    }
};

// False where libjpeg would refuse the table (JERR_BAD_HUFF_TABLE).
bool MakeTable(const JHUFF_TBL* source, bool dc, Table& t) {
    CanonicalCodes codes;
    if (!source || !MakeCanonicalCodes(*source, codes))
        return false;
    const int count = codes.count;
    for (int l = 1, p = 0; l <= 16; ++l) {
        if (source->bits[l]) {
            t.valueOffset[l] = std::int32_t(p) - std::int32_t(codes.code[p]);
            p += source->bits[l];
            t.maxCode[l] = std::int32_t(codes.code[p - 1]);
        } else {
            t.maxCode[l] = -1;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (dc && source->huffval[i] > 15)
            return false;
        t.values[i] = source->huffval[i];
    }
    t.count = count;
    // The look-up gives what the search by lengths gives for every prefix it can decide.
    for (unsigned prefix = 0; prefix < (1u << kLookBits); ++prefix) {
        const std::uint64_t bits = std::uint64_t(prefix) << (64 - kLookBits);
        int length = 0;
        const int symbol = t.DecodeLong(bits, 1, length);
        if (symbol >= 0 && length <= kLookBits)
            t.look[prefix] = std::uint16_t(length << 8 | symbol);
    }
    return true;
}

// A block of the MCU: its tables, its component's place in the scan and in comp_info, and
// where it lies in its MCU's h x v blocks.
struct McuBlock {
    const Table* dc;
    const Table* ac;
    int scanComponent;
    int plane;
    int dx, dy;
};

struct Scan {
    Table tables[2][NUM_HUFF_TBLS];
    McuBlock blocks[kMaxBlocksInMcu];
    int blockCount = 0;
    int components = 0;
    int mcuColumns = 0, mcuRows = 0;
    int h[kMaxComponents] = {}, v[kMaxComponents] = {};
};

// The bits from bit p on, the first at the top; 57 of them at least.
inline std::uint64_t Peek(const unsigned char* data, std::uint64_t p) {
    std::uint64_t word;
    std::memcpy(&word, data + (p >> 3), sizeof word);
    return __builtin_bswap64(word) << (p & 7);
}

// The value of `size` bits read as a magnitude category: the low half are negative.
inline int Extend(std::uint32_t bits, int size) {
    return bits < (1u << (size - 1)) ? int(bits) - int((1u << size) - 1) : int(bits);
}

// The where a walk stands at the start of an MCU: its bit, the MCUs it decoded and its DC
// sums per scan component (wrapping, as libjpeg's predictions do).
struct Mark {
    std::uint64_t bit = 0;
    std::uint32_t mcus = 0;
    std::uint32_t dc[kMaxComponents] = {};
};

// One MCU from bit p. The DC differences are added to dc; with `out`, the blocks are cleared
// and written at MCU (column, row) of the planes. False for a code that the tables lack.
template <bool kStore>
bool DecodeMcu(const Scan& scan, const unsigned char* data, std::uint64_t& p, std::uint32_t* dc,
               JpegCoefficients* out, int column, int row) {
    for (int b = 0; b < scan.blockCount; ++b) {
        const McuBlock& m = scan.blocks[b];
        JCOEF* block = nullptr;
        if constexpr (kStore) {
            const JpegCoefficients::Plane& plane = out->planes[std::size_t(m.plane)];
            block = plane.Row(row * scan.v[m.scanComponent] +
                              m.dy)[column * scan.h[m.scanComponent] + m.dx];
            std::memset(block, 0, sizeof(JBLOCK));
        }
        std::uint64_t bits = Peek(data, p);
        int length = 0;
        int s = m.dc->Decode(bits, length);
        if (s < 0)
            return false;
        int diff = 0;
        if (s != 0)
            diff = Extend(std::uint32_t((bits << length) >> (64 - s)), s);
        p += std::uint64_t(length + s);
        dc[m.scanComponent] += std::uint32_t(diff);
        if constexpr (kStore)
            block[0] = JCOEF(std::int16_t(std::uint16_t(dc[m.scanComponent])));
        for (int k = 1; k < DCTSIZE2; ++k) {
            bits = Peek(data, p);
            s = m.ac->Decode(bits, length);
            if (s < 0)
                return false;
            const int run = s >> 4;
            s &= 15;
            if (s != 0) {
                k += run;
                const int value = Extend(std::uint32_t((bits << length) >> (64 - s)), s);
                p += std::uint64_t(length + s);
                if constexpr (kStore)
                    block[kJpegNaturalOrder[k]] = JCOEF(value);
            } else {
                p += std::uint64_t(length);
                if (run != 15)
                    break;
                k += 15;
            }
        }
    }
    return true;
}

// The scan's layout and tables; false where this decoder does not decode it as libjpeg would.
bool SetUp(const jpeg_decompress_struct& info, Scan& scan) {
    if (info.progressive_mode || info.arith_code || info.data_precision != 8 ||
        info.num_components < 2 || info.num_components > kMaxComponents ||
        info.comps_in_scan != info.num_components || info.Ss != 0 || info.Se != DCTSIZE2 - 1 ||
        info.Ah != 0 || info.Al != 0)
        return false;
    int maxH = 1, maxV = 1;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& comp = info.comp_info[c];
        if (comp.h_samp_factor < 1 || comp.h_samp_factor > 4 || comp.v_samp_factor < 1 ||
            comp.v_samp_factor > 4)
            return false;
        maxH = std::max(maxH, comp.h_samp_factor);
        maxV = std::max(maxV, comp.v_samp_factor);
    }
    scan.components = info.comps_in_scan;
    scan.mcuColumns = int((info.image_width + JDIMENSION(8 * maxH) - 1) / JDIMENSION(8 * maxH));
    scan.mcuRows = int((info.image_height + JDIMENSION(8 * maxV) - 1) / JDIMENSION(8 * maxV));
    if (scan.mcuColumns <= 0 || scan.mcuRows <= 0)
        return false;
    bool made[2][NUM_HUFF_TBLS] = {};
    for (int s = 0; s < info.comps_in_scan; ++s) {
        const jpeg_component_info* comp = info.cur_comp_info[s];
        if (!comp || comp < info.comp_info || comp >= info.comp_info + info.num_components)
            return false;
        const int plane = int(comp - info.comp_info);
        const int numbers[2] = {comp->dc_tbl_no, comp->ac_tbl_no};
        for (int kind = 0; kind < 2; ++kind) {
            const int n = numbers[kind];
            if (n < 0 || n >= NUM_HUFF_TBLS)
                return false;
            if (!made[kind][n]) {
                const JHUFF_TBL* source =
                    kind == 0 ? info.dc_huff_tbl_ptrs[n] : info.ac_huff_tbl_ptrs[n];
                if (!MakeTable(source, kind == 0, scan.tables[kind][n]))
                    return false;
                made[kind][n] = true;
            }
        }
        scan.h[s] = comp->h_samp_factor;
        scan.v[s] = comp->v_samp_factor;
        for (int dy = 0; dy < comp->v_samp_factor; ++dy)
            for (int dx = 0; dx < comp->h_samp_factor; ++dx) {
                if (scan.blockCount == kMaxBlocksInMcu)
                    return false;
                scan.blocks[scan.blockCount++] = {
                    &scan.tables[0][numbers[0]], &scan.tables[1][numbers[1]], s, plane, dx, dy};
            }
    }
    return true;
}

// The entropy-coded data unstuffed in place; their length, or -1 where they do not end in
// the end-of-image marker (another marker follows, or the data end first). With `restarts`,
// the restart markers in their order (0 to 7 and again) end intervals, whose ends in the
// unstuffed data are noted there; without, a restart marker is another marker.
std::int64_t Unstuff(unsigned char* d, std::size_t n, std::vector<std::uint64_t>* restarts) {
    std::size_t read = 0, written = 0;
    for (;;) {
        const void* found = read < n ? std::memchr(d + read, 0xFF, n - read) : nullptr;
        const std::size_t at =
            found ? std::size_t(static_cast<const unsigned char*>(found) - d) : n;
        std::memmove(d + written, d + read, at - read);
        written += at - read;
        if (at + 1 >= n)
            return -1;
        if (d[at + 1] == 0x00) {
            d[written++] = 0xFF;
            read = at + 2;
            continue;
        }
        // A marker, after any fill bytes.
        std::size_t code = at + 1;
        while (code < n && d[code] == 0xFF)
            ++code;
        if (code >= n)
            return -1;
        if (restarts && d[code] == JPEG_RST0 + int(restarts->size() % 8)) {
            restarts->push_back(written);
            read = code + 1;
            continue;
        }
        if (d[code] != JPEG_EOI)
            return -1;
        return std::int64_t(written);
    }
}

// The coefficient arrays of the scan's components, in one block of memory.
void AllocatePlanes(const jpeg_decompress_struct& info, const Scan& s, JpegCoefficients& out) {
    out.planes.assign(std::size_t(info.num_components), {});
    std::size_t blocks = 0;
    for (int c = 0; c < s.components; ++c)
        blocks += std::size_t(s.mcuColumns * s.h[c]) * std::size_t(s.mcuRows * s.v[c]);
    out.storage = LargeBuffer(blocks * sizeof(JBLOCK));
    JBLOCK* next = reinterpret_cast<JBLOCK*>(out.storage.Data());
    for (int c = 0; c < s.components; ++c) {
        const McuBlock* first =
            std::find_if(s.blocks, s.blocks + s.blockCount,
                         [c](const McuBlock& b) { return b.scanComponent == c; });
        JpegCoefficients::Plane& plane = out.planes[std::size_t(first->plane)];
        plane.columns = s.mcuColumns * s.h[c];
        plane.rows = s.mcuRows * s.v[c];
        plane.blocks = next;
        next += std::size_t(plane.columns) * std::size_t(plane.rows);
    }
}

// A scan with restart intervals: each starts on a byte of its own with no DC predictions, so
// the intervals are decoded side by side. Each must hold its MCUs exactly, with no byte left
// over before its marker (libjpeg warns of such bytes).
bool DecodeIntervals(const jpeg_decompress_struct& info, const Scan& s, const unsigned char* d,
                     std::uint64_t size, const std::vector<std::uint64_t>& restarts,
                     std::uint64_t mcuCount, JpegCoefficients& out) {
    const std::uint64_t interval = info.restart_interval;
    const std::uint64_t intervals = (mcuCount + interval - 1) / interval;
    if (restarts.size() + 1 != intervals)
        return false;
    AllocatePlanes(info, s, out);
    const int threads = std::max(QThreadPool::globalInstance()->maxThreadCount(), 1);
    const int count = int(intervals);
    std::atomic<bool> failed{false};
    const auto decode = [&](int k) {
        const std::uint64_t begin = k == 0 ? 0 : restarts[std::size_t(k) - 1];
        const std::uint64_t end =
            std::size_t(k) < restarts.size() ? restarts[std::size_t(k)] : size;
        std::uint64_t bit = begin * 8;
        std::uint32_t dc[kMaxComponents] = {};
        const std::uint64_t last = std::min((std::uint64_t(k) + 1) * interval, mcuCount);
        for (std::uint64_t n = std::uint64_t(k) * interval; n < last; ++n)
            if (!DecodeMcu<true>(s, d, bit, dc, &out, int(n % std::uint64_t(s.mcuColumns)),
                                 int(n / std::uint64_t(s.mcuColumns))) ||
                bit > end * 8)
                return false;
        return (bit + 7) / 8 == end;
    };
    ParallelForRange(0, count, std::max(count / (4 * threads), 1), nullptr,
                     [&](int first, int last) {
                         for (int k = first; k < last && !failed.load(); ++k)
                             if (!decode(k))
                                 failed.store(true);
                     });
    return !failed.load();
}

// A chunk's first walk: from its first bit to the MCU start past its end, noting each MCU
// start; a code the tables lack sets the walk one bit further, still out of step.
struct Walk {
    std::vector<Mark> marks;
    Mark end;
    bool ok = true;
    // Where its continuation past the end met a later chunk's walk (the next one's, or one
    // further where a chunk holds no MCU start in step): that chunk, the index of its mark,
    // and this walk's state there.
    int meetsChunk = 0;
    std::size_t meets = 0;
    Mark there;
};

// A run of MCUs that the second walk decodes on one thread: from `start` to the next
// segment's start, the last one to the end of the data.
struct Segment {
    Mark start;
    bool decoded = false;
};

}  // namespace

bool DecodeJpegEntropy(const jpeg_decompress_struct& info, unsigned char* data, std::size_t bytes,
                       JpegCoefficients& out, std::size_t chunkBytes) {
    auto scan = std::make_unique<Scan>();
    if (!SetUp(info, *scan))
        return false;
    std::vector<std::uint64_t> restarts;
    const std::int64_t length =
        Unstuff(data, bytes, info.restart_interval != 0 ? &restarts : nullptr);
    if (length <= 0)
        return false;
    const std::uint64_t size = std::uint64_t(length);
    std::memset(data + size, 0, kJpegEntropyPadding);
    const unsigned char* d = data;
    const std::uint64_t bitEnd = size * 8;
    const std::uint64_t mcuCount = std::uint64_t(scan->mcuColumns) * std::uint64_t(scan->mcuRows);
    // Every block takes two bits at least.
    if (mcuCount > bitEnd)
        return false;
    if (info.restart_interval != 0)
        return DecodeIntervals(info, *scan, d, size, restarts, mcuCount, out);

    if (chunkBytes == 0) {
        const int threads = std::max(QThreadPool::globalInstance()->maxThreadCount(), 1);
        chunkBytes =
            std::max<std::size_t>(kMinimumChunk, std::size_t(size) / std::size_t(4 * threads));
    }
    const int chunks =
        int(std::clamp<std::uint64_t>(size / std::max<std::size_t>(chunkBytes, 1), 1, 4096));
    std::vector<std::uint64_t> firstBit(std::size_t(chunks) + 1);
    for (int i = 0; i <= chunks; ++i)
        firstBit[std::size_t(i)] = bitEnd * std::uint64_t(i) / std::uint64_t(chunks);

    const Scan& s = *scan;
    std::vector<Walk> walks{std::size_t(chunks)};
    // A valid scan has one MCU start a true MCU, and each chunk only a few before it falls
    // into step: more marks than that are damaged data, which libjpeg then refuses. The
    // walks give up together once the first chunk fails or the marks pass that budget.
    std::atomic<bool> giveUp{false};
    std::atomic<std::uint64_t> marksNoted{0};
    const std::uint64_t markBudget = mcuCount + std::uint64_t(chunks) * kSpareMarksPerChunk;
    ParallelFor(chunks, [&](int i) {
        Walk& w = walks[std::size_t(i)];
        Mark m;
        m.bit = firstBit[std::size_t(i)];
        const std::uint64_t stop = firstBit[std::size_t(i) + 1];
        if (i > 0)
            w.marks.reserve(std::size_t(mcuCount / std::uint64_t(chunks) + 16));
        std::size_t counted = 0;
        // The first chunk starts in step: a bad code there is a damaged file, and it knows
        // where the MCUs end.
        while (m.bit < stop && (i > 0 || m.mcus < mcuCount)) {
            if (giveUp.load(std::memory_order_relaxed))
                return;
            const Mark noted = m;
            const bool decoded =
                DecodeMcu<false>(s, d, m.bit, m.dc, nullptr, 0, 0) && m.bit <= bitEnd;
            // A start where no MCU decodes can only be met by a walk that would fail there
            // too, unless it is the data's last byte, where a walk that decoded every MCU ends.
            if (i > 0 && (decoded || noted.bit + 8 > bitEnd)) {
                w.marks.push_back(noted);
                if (w.marks.size() - counted == kMarksCountedTogether) {
                    counted = w.marks.size();
                    if (marksNoted.fetch_add(kMarksCountedTogether) + kMarksCountedTogether >
                        markBudget)
                        giveUp.store(true);
                }
            }
            if (!decoded) {
                if (i == 0) {
                    w.ok = false;
                    giveUp.store(true);
                    return;
                }
                m.bit = noted.bit + 1;
                continue;
            }
            ++m.mcus;
        }
        w.end = m;
    });
    if (giveUp.load() || !walks[0].ok)
        return false;
    ParallelFor(chunks - 1, [&](int i) {
        Walk& w = walks[std::size_t(i)];
        Mark m = w.end;
        int j = i + 1;
        std::size_t k = 0;
        for (;;) {
            // Past a chunk's last mark, its walk can only be met in a later chunk.
            while (j < chunks && m.bit >= firstBit[std::size_t(j) + 1]) {
                ++j;
                k = 0;
            }
            if (j == chunks) {
                w.ok = false;
                return;
            }
            const std::vector<Mark>& marks = walks[std::size_t(j)].marks;
            while (k < marks.size() && marks[k].bit < m.bit)
                ++k;
            if (k < marks.size() && marks[k].bit == m.bit)
                break;
            if (!DecodeMcu<false>(s, d, m.bit, m.dc, nullptr, 0, 0) || m.bit > bitEnd) {
                w.ok = false;
                return;
            }
            ++m.mcus;
        }
        w.meetsChunk = j;
        w.meets = k;
        w.there = m;
    });

    // The chain of walks in step from the first chunk on: where each takes over, its MCU's
    // number and the DC predictions there. A walk's counts and sums between two of its own
    // states hold from wherever it fell into step.
    std::vector<Segment> segments(1);
    Mark from;
    for (int i = 0; i + 1 < chunks;) {
        const Walk& w = walks[std::size_t(i)];
        if (!w.ok)
            return false;
        const Mark& to = walks[std::size_t(w.meetsChunk)].marks[w.meets];
        const Mark& start = segments.back().start;
        Segment next;
        next.start.bit = to.bit;
        next.start.mcus = start.mcus + (w.there.mcus - from.mcus);
        for (int c = 0; c < kMaxComponents; ++c)
            next.start.dc[c] = start.dc[c] + (w.there.dc[c] - from.dc[c]);
        if (next.start.mcus < start.mcus || next.start.mcus > mcuCount)
            return false;
        segments.push_back(next);
        from = to;
        i = w.meetsChunk;
    }

    AllocatePlanes(info, s, out);
    const int count = int(segments.size());
    ParallelFor(count, [&](int i) {
        Mark m = segments[std::size_t(i)].start;
        const bool last = i + 1 == count;
        const std::uint64_t end = last ? mcuCount : segments[std::size_t(i) + 1].start.mcus;
        for (std::uint64_t n = m.mcus; n < end; ++n) {
            if (!DecodeMcu<true>(s, d, m.bit, m.dc, &out, int(n % std::uint64_t(s.mcuColumns)),
                                 int(n / std::uint64_t(s.mcuColumns))) ||
                m.bit > bitEnd)
                return;
        }
        // A segment must end where the next one begins, the last one where the data end,
        // with no byte left over.
        segments[std::size_t(i)].decoded =
            last ? (m.bit + 7) / 8 == size : m.bit == segments[std::size_t(i) + 1].start.bit;
    });
    return std::all_of(segments.cbegin(), segments.cend(),
                       [](const Segment& segment) { return segment.decoded; });
}

}  // namespace pigmora
