// Drives a pipeline's stages over one output rect the way the preview's tile runner does:
// the pipeline and its cached data survive between calls (unlike a final render, which
// starts from fresh data), so the media's caches can be watched. Tasks run one after another
// on the calling thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

#include <memory>

#include "filter/Filter.h"
#include "image/ImageImpl.h"
#include "render/FinalRender.h"
#include "render/RenderContext.h"
#include "render/RenderPipeline.h"

namespace pigmora::test {

class CountingAbortTester : public AbortTester {
public:
    // Aborts from the `abortAt`-th question on (never when negative).
    // The render's cells and the setup's parallel loops ask from several threads at once.
    explicit CountingAbortTester(int abortAt = -1) : abortAt_(abortAt) {}
    bool IsAborted() override { return abortAt_ >= 0 && ++questions_ > abortAt_; }
    int questions() const { return questions_.load(); }

private:
    int abortAt_;
    std::atomic<int> questions_{0};
};

// Renders `output`'s rect of the source (a whole image at render scale 1) with `cells` cells
// per stage, from stage `firstStage` on (a later first stage leaves out the setup) up to before
// `endStage`, as piece `pieceIndex` of a render and with the run's skip-setup flag. The result of
// the first stage that did not succeed, else success.
template <typename T>
KVResult DriveStages(std::shared_ptr<Filter> filter, PigmoraRenderPipeline<T>& pipeline,
                     const ParameterMap& parameters, std::shared_ptr<KVImageBuffer> source,
                     Image<T>& output, int cells, AbortTester& abort,
                     int purpose = kPurposePreviewFull, std::size_t firstStage = 0,
                     std::size_t endStage = SIZE_MAX, int pieceIndex = 0, int skipSetup = 0) {
    const Rect image = source->rect;
    const PixelFormat format = PixelFormat::RGB();
    RenderContext context(nullptr, nullptr, filter, 1.0, false, parameters, format, image, image,
                          image, purpose, source, nullptr, nullptr, nullptr);
    pipeline.Build(parameters);
    StageRunInfo<T> info;
    info.imageRect = info.filterRect = info.documentRect = image;
    info.scaledImageRect = info.scaledFilterRect = image;
    info.parameters = &parameters;
    info.abortTester = &abort;
    info.inverseScale = 1.0;
    info.purpose = purpose;
    info.pieceIndex = pieceIndex;
    info.skipSetup = skipSetup;
    auto tile = std::make_shared<Image<T>>(format, output.GetRect());
    const IntPoint size{image.Width(), image.Height()};
    for (std::size_t i = firstStage; i < std::min(endStage, pipeline.stages.size()); ++i) {
        const auto& stage = pipeline.stages[i];
        Rect in;
        stage->GetInputRect(output.GetRect(), image, &info, size, in);
        in.Intersect(image);
        info.stageInput.reset();
        if (!in.IsEmpty()) {
            auto input = std::make_shared<Image<T>>(format, in);
            const KVResult read = context.ReadScaledSource(input->buffer, size);
            if (!read.IsSuccess())
                return read;
            info.stageInput = input;
            tile->CopyRectFrom(*input, output.GetRect());
        }
        if (KVImageBuffer* prepared = stage->Prepare(format, &info)) {
            const KVResult read = context.ReadScaledSource(
                *prepared, IntPoint{prepared->rect.Width(), prepared->rect.Height()});
            if (!read.IsSuccess())
                return read;
        }
        info.tileOutput = tile;
        KVResult result = KVResult::Success;
        for (const auto& task : stage->CreateTasks(cells, &info))
            ReduceRenderResult(result, ProcessTask<T>()(task));
        if (!result.IsSuccess()) {
            stage->Abandon(&info);
            return result;
        }
    }
    output.CopyFrom(*tile);
    return KVResult::Success;
}

}  // namespace pigmora::test
