#include "render/MaskingStage.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include <QColor>
#include <QImage>

#include "filter/GeneralFilter.h"
#include "filter/MaskCoverage.h"
#include "filter/MaskPaintTarget.h"
#include "filter/MaskText.h"
#include "image/RenderException.h"
#include "render/Media.h"
#include "render/RenderPipeline.h"
#include "render/StyleSettings.h"

namespace pigmora {

namespace {

constexpr ParameterKey kMaskTextKeys[LayerSet::kLayerCount] = {"PBm1"_key, "PBm2"_key, "PBm3"_key};

template <typename T>
constexpr T FullMaskValue() {
    return std::is_same_v<T, unsigned short> ? T(32768) : T(255);
}

// The 8-bit alpha a mask value is painted over with.
template <typename T>
int AlphaOfValue(T v) {
    const float intensity =
        std::is_same_v<T, unsigned short> ? float(v) * (1.0f / 32768.0f) : float(v) / 255.0f;
    return std::clamp(int(255.0f * intensity), 0, 255);
}

template <typename T>
T ValueOfAlpha(int a) {
    if constexpr (std::is_same_v<T, unsigned short>)
        return T((a * 32768 + 128) / 255);
    else
        return T(a);
}

// Exact comparison: QPointF's operator== is fuzzy, and a stroke that moved by a rounding step
// is not the stroke the buffer holds.
bool SameStroke(const MaskBrushStroke& a, const MaskBrushStroke& b) {
    if (a.size != b.size || a.feather != b.feather || a.flow != b.flow ||
        a.points.size() != b.points.size())
        return false;
    for (std::size_t k = 0; k < a.points.size(); ++k) {
        if (a.points[k].x() != b.points[k].x() || a.points[k].y() != b.points[k].y())
            return false;
    }
    return true;
}

// The strokes `newMask` adds to `oldMask`, when the buffer drawn for oldMask can be brought
// to newMask by painting only those. Both texts must read with the counts they declare: a
// malformed text reads as an empty mask, and the prefix test on the texts alone cannot see
// that (nor a last coordinate that merely grew digits, "0.5" -> "0.55").
bool AppendedStrokes(const BrushMask& oldMask, int oldCount, const BrushMask& newMask, int newCount,
                     BrushMask& added) {
    if (oldMask.strokes.size() != std::size_t(oldCount) ||
        newMask.strokes.size() != std::size_t(newCount))
        return false;
    for (std::size_t s = 0; s < oldMask.strokes.size(); ++s) {
        if (!SameStroke(*oldMask.strokes[s], *newMask.strokes[s]))
            return false;
    }
    added.disabled = false;
    added.strokes.assign(newMask.strokes.begin() + oldCount, newMask.strokes.end());
    return true;
}

}  // namespace

template <typename T>
void RasterizeMask(const BrushMask& mask, const Rect& reference, SingleChannelImage<T>& image,
                   AbortTester* abortTester, const MaskDabCache* dabs) {
    const Rect& r = image.GetRect();
    if (r.IsEmpty())
        return;
    const int w = r.Width();
    const int h = r.Height();
    QImage canvas(w, h, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        throw BadAllocation();

    MaskPaintTarget target;
    target.image = &canvas;
    target.area = QRectF(r.x0, r.y0, w, h);
    target.offset = QPointF(0, 0);
    target.viewArea = target.area;
    target.imageSize = QSizeF(reference.Width(), reference.Height());

    // White premultiplied by the present value, so strokes composite over what the image
    // already holds.
    for (int y = 0; y < h; ++y) {
        const T* src = image.ValuePointer(r.x0, r.y0 + y);
        QRgb* row = reinterpret_cast<QRgb*>(canvas.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = AlphaOfValue(src[x]);
            row[x] = qRgba(a, a, a, a);
        }
    }

    // A dense mask soon leaves its strokes nothing to paint; the dabs that would change no
    // pixel are skipped, so the cost follows the pixels still to cover.
    MaskCoverage coverage(&canvas);
    target.coverage = &coverage;

    DummyAbortTester never;
    AbortTester* tester = abortTester ? abortTester : &never;
    mask.Paint(target, tester, QColor(Qt::white), dabs);

    for (int y = 0; y < h; ++y) {
        tester->ThrowIfAborted();
        const QRgb* row = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        T* dst = image.ValuePointer(r.x0, r.y0 + y);
        for (int x = 0; x < w; ++x)
            dst[x] = ValueOfAlpha<T>(qAlpha(row[x]));
    }
}

template <typename T>
void UpdateLayerMaskTile(PigmoraPipelineData<T>& data, int layer, int level, const QString& text,
                         const Rect& tile, StageRunInfo<T>* info, const MaskDabCache* dabs) {
    const std::size_t i = std::size_t(PigmoraPipelineData<T>::MaskSlot(layer, level));
    const QString applied = data.maskTexts[i];
    const int newCount = MaskTextStrokeCount(text);
    const int oldCount = MaskTextStrokeCount(applied);
    // With a selection, layer 0's buffer also holds the run's scaled host mask, so its text
    // alone does not say whether the buffer is current: it is redrawn on every run.
    const bool selection = layer == 0 && HostHasSelection();

    if (newCount < 1 && !selection)
        return;
    const std::shared_ptr<SingleChannelImage<T>> buffer = data.maskBuffers[i];
    if (!buffer)
        return;
    if (applied == text && !selection)
        return;

    const QString newStrokes = MaskTextStrokes(text);
    const QString oldStrokes = MaskTextStrokes(applied);
    AbortTester* abortTester = info->abortTester;
    const Rect& reference = info->scaledImageRect;

    SingleChannelImage<T> work(tile);
    const BrushMask newMask(text);
    BrushMask added;
    const bool incremental =
        oldCount < newCount && !oldStrokes.isEmpty() && newStrokes.startsWith(oldStrokes) &&
        AppendedStrokes(BrushMask(applied), oldCount, newMask, newCount, added);
    if (incremental) {
        // Pixels outside the buffer never reach it; zeroed only so that nothing undefined is
        // read.
        if (!tile.IsInside(buffer->GetRect()))
            work.Fill(T(0));
        work.CopyRectFrom(*buffer, tile);
        RasterizeMask(added, reference, work, abortTester, dabs);
    } else {
        work.Fill(T(0));
        if (selection) {
            if (info->scaledMask)
                work.CopyRectFrom(*info->scaledMask, tile);
            else
                work.Fill(FullMaskValue<T>());
        }
        RasterizeMask(newMask, reference, work, abortTester, dabs);
    }
    buffer->CopyRectFrom(work, tile);
}

template <typename T>
void MaskingStageTask<T>::Run() {
    StageRunInfo<T>* info = this->runInfo;
    if (info->abortTester)
        info->abortTester->ThrowIfAborted();
    PigmoraPipelineData<T>* data = this->stage->pipeline->Data();
    if (!data)
        return;
    for (int layer = 0; layer < LayerSet::kLayerCount; ++layer) {
        const QString text = info->parameters
                                 ? GetStringParameter(*info->parameters, kMaskTextKeys[layer])
                                 : QString();
        UpdateLayerMaskTile(*data, layer, info->purpose, text, tile, info, dabs.get());
    }
}

template <typename T>
RenderTaskList<T> MaskingStage<T>::CreateTasks(int cellCount, StageRunInfo<T>* info) {
    Rect grown;
    if (info->tileOutput) {
        const ParameterMap none;
        const ParameterMap& parameters = info->parameters ? *info->parameters : none;
        grown = info->tileOutput->GetRect().Inflated(
            CeilToInt(GetStrokeMargin(mediumCode, parameters, info)));
    }
    const std::vector<Rect> cells = grown.SplitIntoCells(unsigned(std::max(cellCount, 1)));
    std::shared_ptr<const MaskDabCache> dabs;
    // One cell would make each dab once anyway.
    if (cells.size() > 1)
        dabs = PrepareDabs(info);
    RenderTaskList<T> tasks;
    tasks.reserve(cells.size());
    for (const Rect& cell : cells)
        tasks.push_back(std::make_shared<MaskingStageTask<T>>(this, info, cell, dabs));
    return tasks;
}

template <typename T>
std::shared_ptr<const MaskDabCache> MaskingStage<T>::PrepareDabs(StageRunInfo<T>* info) {
    PigmoraPipelineData<T>* data = this->pipeline ? this->pipeline->Data() : nullptr;
    if (!data || !info->parameters)
        return nullptr;
    auto dabs = std::make_shared<MaskDabCache>();
    const Rect& reference = info->scaledImageRect;
    for (int layer = 0; layer < LayerSet::kLayerCount; ++layer) {
        const QString text = GetStringParameter(*info->parameters, kMaskTextKeys[layer]);
        const QString& applied =
            data->maskTexts[std::size_t(PigmoraPipelineData<T>::MaskSlot(layer, info->purpose))];
        // Layers the tasks leave alone need no dabs.
        if (MaskTextStrokeCount(text) < 1 || (text == applied && layer != 0))
            continue;
        dabs->Prepare(BrushMask(text), reference.Width(), reference.Height(), QColor(Qt::white));
    }
    if (dabs->Count() == 0)
        return nullptr;
    return dabs;
}

template <typename T>
void MaskingStage<T>::Abandon(StageRunInfo<T>* info) {
    // Cells that finished hold the new strokes while the slot still names the old text; the
    // incremental path would paint the added strokes a second time there.
    PigmoraPipelineData<T>* data = this->pipeline ? this->pipeline->Data() : nullptr;
    if (!data || !info)
        return;
    for (int layer = 0; layer < LayerSet::kLayerCount; ++layer)
        data->InvalidateMaskSlot(PigmoraPipelineData<T>::MaskSlot(layer, info->purpose));
}

template void RasterizeMask<unsigned char>(const BrushMask&, const Rect&,
                                           SingleChannelImage<unsigned char>&, AbortTester*,
                                           const MaskDabCache*);
template void RasterizeMask<unsigned short>(const BrushMask&, const Rect&,
                                            SingleChannelImage<unsigned short>&, AbortTester*,
                                            const MaskDabCache*);
template void UpdateLayerMaskTile<unsigned char>(PigmoraPipelineData<unsigned char>&, int, int,
                                                 const QString&, const Rect&,
                                                 StageRunInfo<unsigned char>*, const MaskDabCache*);
template void UpdateLayerMaskTile<unsigned short>(PigmoraPipelineData<unsigned short>&, int, int,
                                                  const QString&, const Rect&,
                                                  StageRunInfo<unsigned short>*,
                                                  const MaskDabCache*);
template class MaskingStageTask<unsigned char>;
template class MaskingStageTask<unsigned short>;
template class MaskingStage<unsigned char>;
template class MaskingStage<unsigned short>;

}  // namespace pigmora
