// The per-run record every stage and task reads: rects at full and at render scale, the
// current stage input and tile output, the masks, the parameters, the abort tester, the
// inverse scale, the purpose (0 final render, 1 and 2 the preview's passes, 4 a batch
// thumbnail), the index of the output piece and the skip-setup flag. The driver changes its
// images and piece index only between stages, while no task runs, so tasks read it without a
// lock.
//
// A final render that renders its output in several pieces runs every stage once per piece,
// pieceIndex 0, 1, ...; the preview always runs piece 0. The setup tasks place their strokes
// in piece 0 only; in a later piece, and whenever skipSetup is not 0, they only bring the
// layer set and the mask buffers up to date and keep everything else they hold.
#pragma once

#include <memory>

#include "filter/ParameterMap.h"
#include "image/Image.h"
#include "image/Progress.h"
#include "image/Rect.h"

namespace pigmora {

template <typename T>
struct StageRunInfo {
    Rect imageRect;
    Rect filterRect;
    Rect documentRect;
    Rect scaledImageRect;
    Rect scaledFilterRect;  // the output rect
    std::shared_ptr<Image<T>> stageInput;
    std::shared_ptr<Image<T>> tileOutput;
    SingleChannelImage<T>* scaledMask = nullptr;  // not owned
    SingleChannelImage<T>* fullMask = nullptr;    // not owned, over filterRect
    const ParameterMap* parameters = nullptr;     // not owned
    AbortTester* abortTester = nullptr;           // not owned
    double inverseScale = 1.0;
    int purpose = 0;
    int pieceIndex = 0;
    int skipSetup = 0;
    // The host's session flag and the image's own seed (IHostAdapter::GetSessionFlag and
    // GetImageSeed); the media draw their random numbers from 'RndS', not from this seed.
    bool sessionFlag = false;
    int seed = 0;

    void Clear() {
        imageRect = filterRect = documentRect = scaledImageRect = scaledFilterRect = Rect();
        stageInput.reset();
        tileOutput.reset();
    }
    ~StageRunInfo() {
        tileOutput.reset();
        stageInput.reset();
    }
};

// Run purposes.
enum RenderPurpose : int {
    kPurposeFinal = 0,
    kPurposePreviewLow = 1,
    kPurposePreviewFull = 2,
    kPurposeThumbnail = 4,
};

}  // namespace pigmora
