// The steps the painting media's setup tasks share: loading a medium's brush texture table,
// bringing the mask layers and buffers up to date, keeping the paper current, and analysing
// the working source (blur, luminance, colour gradient, edges, structure tensor).
//
// Each runs inside the single setup task of a run, which is the only writer of its pipeline
// data; the tile tasks read the results after the setup stage has finished. Failures are
// render exceptions: RenderAbortException for an abort, std::bad_alloc when memory runs out,
// RenderException otherwise.
#pragma once

#include <memory>

#include "image/Image.h"
#include "image/Progress.h"
#include "render/PipelineData.h"
#include "strokes/StrokeImageSet.h"
#include "strokes/TextureList.h"

namespace pigmora {

struct BrushTextureFile {
    int group;
    int kind;
    const char* name;
};

// Fills a new TextureList(groups, kinds) from the files in order and stores it in `list`,
// reporting (g + 1) / groups after the last file of group g. Any failure leaves `list` empty,
// so the next run loads again from the start: an abort stays RenderAbortException and a lack
// of memory std::bad_alloc; a missing or unreadable file, and anything else, become
// RenderException.
void LoadBrushTextures(std::shared_ptr<TextureList>& list, int groups, int kinds,
                       const BrushTextureFile* files, int fileCount, ProgressUpdateSink& progress);

// Rebuilds the layer set from 'PBco' and 'PBm1'..'PBm3' and brings the three mask buffers of
// the run's purpose up to date over the output rect grown by the medium's stroke margin.
template <typename T>
void UpdateMaskLayers(ParameterKey medium, PigmoraPipelineData<T>& data, StageRunInfo<T>* info);

// With 'CVpt' other than 'CVp0': loads the paper texture when none is held or `paperChanged`
// (the caller's test of 'CVpt' against the last complete setup's snapshot; a failed load keeps
// what was held and is logged), then scales it for this run into data.scaledPaper and
// paperScale. Without a texture to scale the scaled paper is empty (no paper) and paperScale 0.
// With 'CVp0' nothing changes. Progress: loading 0..0.5, scaling 0.5..1.
template <typename T>
void UpdatePaper(PigmoraPipelineData<T>& data, double& paperScale, StageRunInfo<T>* info,
                 bool paperChanged, ProgressUpdateSink& progress);

// The images a medium's strokes are traced on, all over the working rect.
struct AnalysisImages {
    std::shared_ptr<Image<unsigned char>> working;  // premultiplied, blurred working source
    std::shared_ptr<SingleChannelImage<unsigned short>> luminance;
    std::shared_ptr<SingleChannelImage<unsigned char>> edges;
    std::shared_ptr<SingleChannelImage<float>> strength;
    std::shared_ptr<SingleChannelImage<float>> directionX;
    std::shared_ptr<SingleChannelImage<float>> directionY;

    // The guide images in the order the stroke generators read them (no smoothed strength).
    StrokeImageSet Guides() const;
};

struct AnalysisOptions {
    float sigma = 0.0f;         // blur of the working image; 0 leaves it unblurred
    float edgeFraction = 0.9f;  // share of the gradient magnitudes below the edge threshold
    // The structure tensor from the blurred working image instead of the working source.
    bool tensorFromWorking = false;
    // Without it the strength and directions stay the colour gradient's.
    bool structureTensor = true;
};

// Replaces every member of `out` with images computed from the working source. Progress: blur
// 0..0.2, gradient 0.4..0.6, edges 0.8..0.9, structure tensor 0.9..1 (reported done at once
// when it is left out, or made from the source beside the others; their progress then comes
// only while they run on the calling thread).
void AnalyseWorkingSource(const Image<unsigned char>& source, const AnalysisOptions& options,
                          AnalysisImages& out, AbortTester& abort, ProgressUpdateSink& progress);

}  // namespace pigmora
