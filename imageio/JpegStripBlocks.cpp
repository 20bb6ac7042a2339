// The codecs' entropy modules are only reachable through libjpeg's internal declarations, so
// this file alone sees them; the rest of the program keeps the library's public view.
#define JPEG_INTERNALS
#include "imageio/JpegStripBlocks.h"

#include <cstring>

#include <jerror.h>

namespace pigmora {

namespace {

// Calls move(block, blkn) for each block of the codec's next MCU that lies inside its
// components, and clear(blkn) for the dummy ones past the right or bottom edge, in the order
// libjpeg lays out an MCU: the scan's components in turn, each MCU_height rows of MCU_width
// blocks. A scan of one component has MCUs of one block, a block row to an MCU row.
template <typename Info, typename Move, typename Clear>
void ForMcuBlocks(Info* info, JpegStripBlocks& blocks, Move&& move, Clear&& clear) {
    const JDIMENSION mcuRow = blocks.mcu / info->MCUs_per_row;
    const JDIMENSION mcuColumn = blocks.mcu % info->MCUs_per_row;
    ++blocks.mcu;
    int blkn = 0;
    for (int ci = 0; ci < info->comps_in_scan; ++ci) {
        const jpeg_component_info* comp = info->cur_comp_info[ci];
        const int c = comp->component_index;
        for (int yy = 0; yy < comp->MCU_height; ++yy) {
            const JDIMENSION row = mcuRow * JDIMENSION(comp->MCU_height) + JDIMENSION(yy);
            for (int xx = 0; xx < comp->MCU_width; ++xx, ++blkn) {
                const JDIMENSION column = mcuColumn * JDIMENSION(comp->MCU_width) + JDIMENSION(xx);
                if (row >= comp->height_in_blocks || column >= comp->width_in_blocks) {
                    clear(blkn);
                    continue;
                }
                if (c < 0 || c >= MAX_COMPONENTS || row >= blocks.rowCount[c] ||
                    blocks.rows[c] == nullptr)
                    ERREXIT(info, JERR_BAD_COMPONENT_ID);
                move(blocks.rows[c][row] + column, blkn);
            }
        }
    }
}

boolean CaptureMcu(j_compress_ptr info, JBLOCKROW* mcu) {
    ForMcuBlocks(
        info, *static_cast<JpegStripBlocks*>(info->client_data),
        [&](JBLOCKROW into, int blkn) { std::memcpy(*into, *mcu[blkn], sizeof(JBLOCK)); },
        [](int) {});
    return TRUE;
}

boolean SupplyMcu(j_decompress_ptr info, JBLOCKROW* mcu) {
    ForMcuBlocks(
        info, *static_cast<JpegStripBlocks*>(info->client_data),
        [&](JBLOCKROW from, int blkn) { std::memcpy(*mcu[blkn], *from, sizeof(JBLOCK)); },
        // The decompressor never shows these; zero is what it hands the coder otherwise.
        [&](int blkn) { std::memset(*mcu[blkn], 0, sizeof(JBLOCK)); });
    return TRUE;
}

void NoFinish(j_compress_ptr) {}

boolean NoData(j_compress_ptr, JSAMPIMAGE) {
    return TRUE;
}

}  // namespace

void DivertCompressedBlocks(jpeg_compress_struct& info, JpegStripBlocks& into) {
    info.client_data = &into;
    info.entropy->encode_mcu = CaptureMcu;
    // Nothing was coded, so there are no bits to flush.
    info.entropy->finish_pass = NoFinish;
}

void WriteHeadersOnly(jpeg_compress_struct& info) {
    info.coef->compress_data = NoData;
}

void SupplyDecompressedBlocks(jpeg_decompress_struct& info, JpegStripBlocks& from) {
    info.client_data = &from;
    info.entropy->decode_mcu = SupplyMcu;
}

}  // namespace pigmora
