// The product filter that renders: the product's description with its two render pipelines,
// one for 8-bit and one for 16-bit images. Made only through CreateFilter, once the render
// library's maker is installed (InstallPigmoraFilterMaker, at start-up).
#pragma once

#include "filter/PigmoraParameters.h"
#include "render/RenderPipeline.h"

namespace pigmora {

class Pigmora : public PigmoraFilterDescription {
public:
    explicit Pigmora(int filterId = 0)
        : PigmoraFilterDescription(filterId), pipeline8_(this), pipeline16_(this) {}

    RenderPipeline<unsigned char>* GetPipeline8() override { return &pipeline8_; }
    RenderPipeline<unsigned short>* GetPipeline16() override { return &pipeline16_; }
    PigmoraRenderPipeline<unsigned char>& Pipeline8() { return pipeline8_; }
    PigmoraRenderPipeline<unsigned short>& Pipeline16() { return pipeline16_; }

private:
    // Declared in this order so that the 16-bit pipeline is destroyed first.
    PigmoraRenderPipeline<unsigned char> pipeline8_;
    PigmoraRenderPipeline<unsigned short> pipeline16_;
};

// Makes CreateFilter(0) give a Pigmora.
void InstallPigmoraFilterMaker();

}  // namespace pigmora
