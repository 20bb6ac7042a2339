// The analysis the drawing media (pencil sketch, pen and ink) trace their strokes on, over the
// working source's rect: the source with the run's contrast and brightness mixed to grey and
// blurred, its tone, the tone's gradient magnitude (normalised, weighted by the alpha) and
// that gradient blurred, and, for the media that need them, edges along the gradient.
//
// The blur is settings.workBrushSize x blurFactor working pixels. Made by one setup task and
// dropped when its strokes are placed. Failures are the render exceptions.
#pragma once

#include <memory>

#include "image/Image.h"
#include "image/Progress.h"
#include "render/StyleSettings.h"
#include "strokes/StrokeImageSet.h"

namespace pigmora {

struct ToneAnalysis {
    std::shared_ptr<Image<unsigned char>> blurred;              // grey, premultiplied, blurred
    std::shared_ptr<SingleChannelImage<unsigned short>> tone;   // 0..32768, blurred
    std::shared_ptr<SingleChannelImage<float>> gradient;        // magnitude of the tone's, 0..1
    std::shared_ptr<SingleChannelImage<float>> smoothGradient;  // the same blurred (sigma 2)
    std::shared_ptr<SingleChannelImage<unsigned char>> edges;   // only when asked for

    StrokeImageSet Guides() const;
};

// Progress: colours 0..0.1, grey 0.1..0.2, blur 0.2..0.3, tone 0.3..0.4, gradient 0.4..0.6,
// its blur 0.6..0.8, edges 0.8..1. Edges are traced only for an edgeQuantile of 0 or more
// (the share of the gradient magnitudes below the edge threshold).
void AnalyseTone(const Image<unsigned char>& source, const StyleSettings& settings,
                 float edgeQuantile, ToneAnalysis& out, AbortTester& abort,
                 ProgressUpdateSink& progress);

}  // namespace pigmora
