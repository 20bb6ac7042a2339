// Every texture file the media load, in one list: the brushes each medium's setup task puts
// into its texture list, and the papers the 'CVpt' values name. A render fails when any of
// these files is missing, so the list is complete by construction and checked after writing.
#pragma once

#include <vector>

#include "BrushGenerators.h"
#include "PaperGenerators.h"

namespace pigmora::textures {

struct BrushEntry {
    const char* medium;  // section title on the contact sheet
    const char* file;
    int width;
    int height;
    BrushGenerator generate;
    int group;
    int kind;
    int variant;
};

struct PaperEntry {
    const char* file;
    PaperGenerator generate;
    double depth;  // grey levels between the paper's highest and lowest relief
};

constexpr int kPaperSize = 512;

const std::vector<BrushEntry>& BrushTable();
const std::vector<PaperEntry>& PaperTable();

}  // namespace pigmora::textures
