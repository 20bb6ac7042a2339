#include "styles/impasto/ImpastoPickups.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include "image/ImageImpl.h"
#include "image/ParallelFor.h"
#include "strokes/PolygonRasterizer.h"
#include "strokes/RenderStrokeQuads.h"
#include "strokes/StrokePathDrawing.h"

namespace pigmora {

namespace {

// Pixel rects by the grid cells they overlap, each with the index it stands for. A cell holds
// the positions of its rects in the list, in list order; the list must outlive the grid. Its
// large arrays are written first by the threads that fill them, so their fresh pages are
// faulted in side by side.
class RectGrid {
public:
    // Plain values, so that a list of them can be made without a serial pass that clears it.
    struct Entry {
        int x0, y0, x1, y1;
        int index;

        Rect GetRect() const { return Rect(x0, y0, x1, y1); }
    };

    RectGrid(const Rect& extent, int cell, const Entry* entries, std::size_t count)
        : entries_(entries),
          extent_(extent),
          cell_(std::max(cell, 1)),
          columns_(extent.IsEmpty() ? 0 : (extent.Width() + cell_ - 1) / cell_),
          rows_(extent.IsEmpty() ? 0 : (extent.Height() + cell_ - 1) / cell_),
          starts_(std::size_t(columns_) * std::size_t(rows_) + 1, 0) {
        // A counting sort in chunks of the list: each chunk counts its rects per cell, the
        // counts give every chunk its place in every cell (the chunks in list order), and
        // each chunk writes its own places. The chunks run side by side.
        const std::size_t cells = starts_.size() - 1;
        const int chunks = int(std::clamp<std::size_t>(count / 4096, 1, 16));
        const auto chunkBegin = [&](int k) {
            return std::size_t(std::uint64_t(count) * std::uint64_t(k) / std::uint64_t(chunks));
        };
        std::vector<std::uint32_t> places(std::size_t(chunks) * cells, 0);
        ParallelFor(chunks, [&](int k) {
            std::uint32_t* counts = &places[std::size_t(k) * cells];
            for (std::size_t i = chunkBegin(k); i < chunkBegin(k + 1); ++i)
                ForCells(entries[i].GetRect(), [&](std::size_t c) { ++counts[c]; });
        });
        std::uint32_t total = 0;
        for (std::size_t c = 0; c < cells; ++c) {
            starts_[c] = total;
            for (int k = 0; k < chunks; ++k) {
                std::uint32_t& place = places[std::size_t(k) * cells + c];
                const std::uint32_t n = place;
                place = total;
                total += n;
            }
        }
        starts_[cells] = total;
        positions_ = std::make_unique_for_overwrite<std::uint32_t[]>(total);
        ParallelFor(chunks, [&](int k) {
            std::uint32_t* next = &places[std::size_t(k) * cells];
            for (std::size_t i = chunkBegin(k); i < chunkBegin(k + 1); ++i)
                ForCells(entries[i].GetRect(),
                         [&](std::size_t c) { positions_[next[c]++] = std::uint32_t(i); });
        });
    }

    // f(index) for every entry whose rect holds p, in list order.
    template <typename F>
    void ForEachHolding(IntPoint p, F f) const {
        if (!(p.x >= extent_.x0 && p.x < extent_.x1 && p.y >= extent_.y0 && p.y < extent_.y1))
            return;
        const std::size_t c = std::size_t((p.y - extent_.y0) / cell_) * std::size_t(columns_) +
                              std::size_t((p.x - extent_.x0) / cell_);
        for (std::uint32_t i = starts_[c]; i < starts_[c + 1]; ++i) {
            const Entry& e = entries_[positions_[i]];
            if (p.x >= e.x0 && p.x < e.x1 && p.y >= e.y0 && p.y < e.y1)
                f(e.index);
        }
    }

private:
    template <typename F>
    void ForCells(const Rect& r, F f) const {
        const Rect c = r.Intersected(extent_);
        if (c.IsEmpty())
            return;
        const int cx0 = (c.x0 - extent_.x0) / cell_, cx1 = (c.x1 - 1 - extent_.x0) / cell_;
        const int cy0 = (c.y0 - extent_.y0) / cell_, cy1 = (c.y1 - 1 - extent_.y0) / cell_;
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx)
                f(std::size_t(cy) * std::size_t(columns_) + std::size_t(cx));
    }

    const Entry* entries_;
    Rect extent_;
    int cell_;
    int columns_, rows_;
    std::vector<std::uint32_t> starts_;
    std::unique_ptr<std::uint32_t[]> positions_;
};

// Receives the texture point of every pixel a path would paint, without painting.
class SampleRecorder final : public IRasterizerOperation {
public:
    void Apply(IntPoint texturePoint, IntPoint) override { samples.push_back(texturePoint); }
    std::vector<IntPoint> samples;
};

// Start pixels far outside any image cannot be converted to integers soundly; such a path
// has no pixels to draw either.
bool StartPixel(const StrokePath& path, float scale, IntPoint& p) {
    if (path.points.empty())
        return false;
    const double x = path.points[0].x * scale, y = path.points[0].y * scale;
    if (!(std::fabs(x) < 1e9) || !(std::fabs(y) < 1e9))
        return false;
    p = {int(std::floor(x + 0.5)), int(std::floor(y + 0.5))};
    return true;
}

IntPoint DabSize(const std::shared_ptr<Image<unsigned short>>& dab) {
    return dab ? IntPoint{dab->Width(), dab->Height()} : IntPoint{1, 1};
}

// The pass's operations again, drawing into one probe pixel and sharing the dab images.
template <typename T>
struct ProbeOperations {
    ProbeOperations(const ImpastoPassOperations<T>& from, Image<T>& probe,
                    Image<unsigned short>& height) {
        for (const auto& op : from.dabs) {
            auto o = std::make_shared<PaintOperation<T>>(probe, height);
            o->SetDabImage(op->dabImage);
            dabs.push_back(o);
        }
        for (const auto* list : {&from.paths, &from.edges}) {
            auto& to = list == &from.paths ? paths : edges;
            for (const auto& op : *list) {
                auto o = std::make_shared<ImpastoOperation<T>>(probe, height);
                o->SetDabImage(op->dabImage);
                to.push_back(o);
            }
        }
    }

    std::vector<std::shared_ptr<ColorOperation<T>>> dabs;
    std::vector<std::shared_ptr<ImpastoOperation<T>>> paths, edges;
};

// Path q of the pass in drawing order: the impasto paths, then the edge paths.
struct PassPath {
    const StrokePath* path = nullptr;
    int list = 0;   // 0 impasto, 1 edge
    int index = 0;  // within its list
    IntPoint start;
    bool drawn = false;  // has pixels, and its list has operations
};

// A path's triangle strip, made once for all the pixels it may be laid over.
struct PathStrip {
    std::vector<IntPoint> vertices, texture;
};

struct PathSamples {
    int path;  // pass index of an earlier path
    std::vector<IntPoint> samples;
};

template <typename T>
void ReadPixel(const Image<T>& probe, IntPoint p, PickupColor<T>& out) {
    out.fill(T(0));
    const T* v = probe.PixelPointer(p.x, p.y);
    for (int c = 0; c < probe.format.totalChannels && c < Pixel<T>::kCapacity; ++c)
        out[std::size_t(c)] = v[c];
}

}  // namespace

template <typename T>
void ComputeImpastoPickups(const std::vector<StrokeRecord>& dabs,
                           const std::vector<StrokePath>& paths,
                           const std::vector<StrokePath>& edges,
                           const ImpastoPassOperations<T>& operations,
                           const PixelFormat& layerFormat, float scale, AbortTester& abort,
                           ProgressUpdateSink& progress, ImpastoPassPickups<T>& out) {
    out.paths.assign(paths.size(), PickupColor<T>{});
    out.edges.assign(edges.size(), PickupColor<T>{});
    const PixelFormat heightFormat(kColorSpaceGray, 1, true, 0, 1);

    std::vector<PassPath> pass;
    pass.reserve(paths.size() + edges.size());
    Rect extent;
    bool any = false;
    for (int list = 0; list < 2; ++list) {
        const auto& source = list == 0 ? paths : edges;
        const bool hasOperations = !(list == 0 ? operations.paths : operations.edges).empty();
        for (std::size_t i = 0; i < source.size(); ++i) {
            PassPath q;
            q.path = &source[i];
            q.list = list;
            q.index = int(i);
            q.drawn = hasOperations && StartPixel(source[i], scale, q.start) &&
                      !StrokePathDrawBounds(source[i], scale).IsEmpty();
            if (q.drawn) {
                const Rect pixel(q.start.x, q.start.y, q.start.x + 1, q.start.y + 1);
                extent = any ? Rect(std::min(extent.x0, pixel.x0), std::min(extent.y0, pixel.y0),
                                    std::max(extent.x1, pixel.x1), std::max(extent.y1, pixel.y1))
                             : pixel;
                any = true;
            }
            pass.push_back(q);
        }
    }
    if (!any)
        return;

    // Which dabs can cover a probed pixel: those whose quad's pixel bounds hold it. The grid
    // keeps the dabs in list order, and a dab that covers no probed pixel changes none of them.
    const auto quads = std::make_unique_for_overwrite<RectGrid::Entry[]>(dabs.size());
    const auto gridDabs = [&](std::optional<RectGrid>& grid) {
        ParallelForRange(0, int(dabs.size()), 1024, nullptr, [&](int first, int last) {
            for (int k = first; k < last; ++k) {
                const StrokeRecord& d = dabs[std::size_t(k)];
                const float x = d.x * scale, y = d.y * scale;
                quads[std::size_t(k)] = {0, 0, 0, 0, k};
                // The quad rasteriser draws no stroke whose anchor is not a number.
                if (!(std::fabs(x) < 1e9f) || !(std::fabs(y) < 1e9f))
                    continue;
                IntPoint c[4];
                float h, length;
                StrokeQuadCorners(x, y, std::max(2.0f, d.size * scale), d.dx * scale, d.dy * scale,
                                  c, h, length);
                Rect quad(c[0].x, c[0].y, c[0].x, c[0].y);
                for (const IntPoint& v : c)
                    quad = Rect(std::min(quad.x0, v.x), std::min(quad.y0, v.y),
                                std::max(quad.x1, v.x), std::max(quad.y1, v.y));
                quads[std::size_t(k)] = {quad.x0, quad.y0, quad.x1, quad.y1, k};
            }
        });
        grid.emplace(extent, 32, quads.get(), dabs.size());
    };
    // Which paths can cover it: those with a segment whose bounds hold it. Each path's strip is
    // made here once, for all the pixels it may be laid over.
    std::vector<std::vector<Rect>> segments(pass.size());
    std::vector<PathStrip> strips(pass.size());
    std::vector<RectGrid::Entry> pathEntries;
    const auto gridPaths = [&](std::optional<RectGrid>& grid) {
        ParallelForRange(0, int(pass.size()), 64, nullptr, [&](int first, int last) {
            for (int q = first; q < last; ++q) {
                const PassPath& pq = pass[std::size_t(q)];
                if (!pq.drawn)
                    continue;
                StrokePathSegmentBounds(*pq.path, scale, segments[std::size_t(q)]);
                const auto& list = pq.list == 0 ? operations.paths : operations.edges;
                PathStrip& strip = strips[std::size_t(q)];
                MakeStrokePathStrip(*pq.path,
                                    DabSize(list[std::size_t(pq.index) % list.size()]->dabImage),
                                    true, scale, strip.vertices, strip.texture);
            }
        });
        for (std::size_t q = 0; q < pass.size(); ++q)
            for (const Rect& r : segments[q])
                pathEntries.push_back({r.x0, r.y0, r.x1, r.y1, int(q)});
        grid.emplace(extent, 32, pathEntries.data(), pathEntries.size());
    };
    // The two grids read their own lists: they are made side by side.
    std::optional<RectGrid> dabGridMade, pathGridMade;
    ParallelFor(2, [&](int job) { job == 0 ? gridDabs(dabGridMade) : gridPaths(pathGridMade); });
    const RectGrid& dabGrid = *dabGridMade;
    const RectGrid& pathGrid = *pathGridMade;

    // Each start pixel on its own: the dabs over it, and the samples every earlier path would
    // lay there. The paths' own colours come later, in order.
    std::vector<PickupColor<T>> base(pass.size());
    std::vector<std::vector<PathSamples>> laid(pass.size());
    ProgressRange probeRange(&progress, 0.0, 0.9), layRange(&progress, 0.9, 1.0);
    ParallelForRange(0, int(pass.size()), 16, &probeRange, [&](int first, int last) {
        Image<T> probe(layerFormat, Rect(0, 0, 1, 1));
        Image<unsigned short> height(heightFormat, Rect(0, 0, 1, 1));
        const ProbeOperations<T> ops(operations, probe, height);
        std::vector<int> listed, earlier;
        SampleRecorder recorder;
        for (int q = first; q < last; ++q) {
            const PassPath& pq = pass[std::size_t(q)];
            if (!pq.drawn)
                continue;
            abort.ThrowIfAborted();
            const IntPoint p = pq.start;
            const Rect pixel(p.x, p.y, p.x + 1, p.y + 1);
            probe = Image<T>(layerFormat, pixel);
            probe.Fill(T(0));
            height = Image<unsigned short>(heightFormat, pixel);
            height.Fill(0);

            listed.clear();
            dabGrid.ForEachHolding(p, [&](int k) { listed.push_back(k); });
            RenderListedStrokeQuads(dabs, listed, probe, height, ops.dabs, scale);
            ReadPixel(probe, p, base[std::size_t(q)]);

            PolygonRasterizer rasterizer(pixel);
            earlier.clear();
            pathGrid.ForEachHolding(p, [&](int r) {
                if (r < q && (earlier.empty() || earlier.back() != r))
                    earlier.push_back(r);
            });
            for (const int r : earlier) {
                recorder.samples.clear();
                const PathStrip& strip = strips[std::size_t(r)];
                rasterizer.FillStrip(recorder, strip.vertices, strip.texture);
                if (!recorder.samples.empty())
                    laid[std::size_t(q)].push_back({r, recorder.samples});
            }
        }
    });

    // A path's own colour mixes with the pickups of the earlier paths laid over its start, so
    // it must wait for those alone: each path gets a depth one past the deepest of them, and the
    // paths of one depth are laid side by side, each exactly as in drawing order.
    std::vector<PickupColor<T>*> pickups(pass.size(), nullptr);
    for (std::size_t q = 0; q < pass.size(); ++q)
        pickups[q] = pass[q].list == 0 ? &out.paths[std::size_t(pass[q].index)]
                                       : &out.edges[std::size_t(pass[q].index)];
    std::vector<int> depth(pass.size(), 0);
    std::vector<std::vector<int>> atDepth(1);
    for (std::size_t q = 0; q < pass.size(); ++q) {
        if (!pass[q].drawn)
            continue;
        if (laid[q].empty()) {
            *pickups[q] = base[q];
            continue;
        }
        int d = 0;
        for (const PathSamples& s : laid[q])
            d = std::max(d, depth[std::size_t(s.path)]);
        depth[q] = d + 1;
        if (atDepth.size() <= std::size_t(d + 1))
            atDepth.resize(std::size_t(d + 2));
        atDepth[std::size_t(d + 1)].push_back(int(q));
    }
    std::size_t done = 0;
    for (const std::vector<int>& level : atDepth) {
        ParallelForRange(0, int(level.size()), 32, nullptr, [&](int first, int last) {
            Image<T> probe(layerFormat, Rect(0, 0, 1, 1));
            Image<unsigned short> height(heightFormat, Rect(0, 0, 1, 1));
            ProbeOperations<T> ops(operations, probe, height);
            Pixel<T> color;
            for (int k = first; k < last; ++k) {
                const std::size_t q = std::size_t(level[std::size_t(k)]);
                const IntPoint p = pass[q].start;
                probe = Image<T>(layerFormat, Rect(p.x, p.y, p.x + 1, p.y + 1));
                height = Image<unsigned short>(heightFormat, probe.GetRect());
                height.Fill(0);
                T* v = probe.PixelPointer(p.x, p.y);
                for (int c = 0; c < layerFormat.totalChannels && c < Pixel<T>::kCapacity; ++c)
                    v[c] = base[q][std::size_t(c)];
                for (const PathSamples& s : laid[q]) {
                    const PassPath& pr = pass[std::size_t(s.path)];
                    auto& list = pr.list == 0 ? ops.paths : ops.edges;
                    ImpastoOperation<T>& op = *list[std::size_t(pr.index) % list.size()];
                    StrokeColorFor(pr.path->color, color);
                    op.SetColor(color);
                    op.SetCanvasColor(Pixel<T>(layerFormat, pickups[std::size_t(s.path)]->data()));
                    for (const IntPoint& t : s.samples)
                        op.Apply(t, p);
                }
                ReadPixel(probe, p, *pickups[q]);
            }
        });
        done += level.size();
        layRange.Update(double(done) / double(pass.size()));
    }
    layRange.Update(1.0);
}

template void ComputeImpastoPickups(const std::vector<StrokeRecord>&,
                                    const std::vector<StrokePath>&, const std::vector<StrokePath>&,
                                    const ImpastoPassOperations<unsigned char>&, const PixelFormat&,
                                    float, AbortTester&, ProgressUpdateSink&,
                                    ImpastoPassPickups<unsigned char>&);
template void ComputeImpastoPickups(const std::vector<StrokeRecord>&,
                                    const std::vector<StrokePath>&, const std::vector<StrokePath>&,
                                    const ImpastoPassOperations<unsigned short>&,
                                    const PixelFormat&, float, AbortTester&, ProgressUpdateSink&,
                                    ImpastoPassPickups<unsigned short>&);

}  // namespace pigmora
