#include "imageops/EdgeHysteresis.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "image/ParallelFor.h"

namespace pigmora {
namespace {

// Values above the low threshold on one row, x0..x1 - 1 relative to the inner rect. Within a
// band, parent is the index of a run of the same component (the component's smallest index
// at its root), and the root's strong says whether any of its runs reaches the high one.
struct Run {
    int x0, x1;
    int parent;
    bool strong;
};

struct Band {
    int y0 = 0, y1 = 0;
    std::vector<Run> runs;
    std::vector<int> rowStart;  // runs of row y0 + i: rowStart[i] .. rowStart[i + 1] - 1

    int Find(int i) {
        while (runs[std::size_t(i)].parent != i) {
            Run& r = runs[std::size_t(i)];
            r.parent = runs[std::size_t(r.parent)].parent;
            i = r.parent;
        }
        return i;
    }

    void Unite(int a, int b) {
        a = Find(a);
        b = Find(b);
        if (a == b)
            return;
        if (a > b)
            std::swap(a, b);
        runs[std::size_t(b)].parent = a;
        runs[std::size_t(a)].strong = runs[std::size_t(a)].strong || runs[std::size_t(b)].strong;
    }
};

// Calls join(i, j) for every run i of one row and run j of the next that touch, 8-connected.
// Runs of a row are at least one pixel apart, so the run that ends first cannot reach the
// other row's next run.
template <typename Join>
void JoinRows(const std::vector<Run>& above, int a0, int a1, const std::vector<Run>& below, int b0,
              int b1, Join join) {
    int i = a0, j = b0;
    while (i < a1 && j < b1) {
        const Run& p = above[std::size_t(i)];
        const Run& q = below[std::size_t(j)];
        if (p.x0 <= q.x1 && q.x0 <= p.x1)
            join(i, j);
        if (p.x1 < q.x1)
            ++i;
        else
            ++j;
    }
}

void LabelBand(Band& band, const SingleChannelImage<unsigned char>& edges, const Rect& in,
               unsigned char low, unsigned char high, AbortTester& abort,
               ProgressUpdateSink* rowSink) {
    const int width = in.Width();
    const double area = double(in.Area());
    band.runs.clear();
    band.rowStart.assign(std::size_t(band.y1 - band.y0 + 1), 0);
    for (int y = band.y0; y < band.y1; ++y) {
        abort.ThrowIfAborted();
        const int row = y - band.y0;
        const int first = int(band.runs.size());
        band.rowStart[std::size_t(row)] = first;
        const unsigned char* e = edges.ValuePointer(in.x0, y);
        for (int x = 0; x < width;) {
            if (e[x] <= low) {
                ++x;
                continue;
            }
            const int x0 = x;
            bool strong = false;
            for (; x < width && e[x] > low; ++x)
                strong = strong || e[x] >= high;
            band.runs.push_back({x0, x, int(band.runs.size()), strong});
        }
        if (row > 0)
            JoinRows(band.runs, band.rowStart[std::size_t(row - 1)], first, band.runs, first,
                     int(band.runs.size()), [&](int i, int j) { band.Unite(i, j); });
        if (rowSink)
            rowSink->Update(double(y + 1 - in.y0) * width / area);
    }
    band.rowStart.back() = int(band.runs.size());
    for (int i = 0; i < int(band.runs.size()); ++i)
        band.runs[std::size_t(i)].parent = band.Find(i);
}

// Joins the components that meet across the borders of the bands and gives each band root of
// such a component the strength of the whole. The border rows hold few runs, so the roots are
// joined by their band and index in a small map of their own.
void JoinBands(std::vector<Band>& bands) {
    struct Key {
        int band, run;
    };
    std::vector<Key> keys;
    std::unordered_map<long long, int> id;
    std::vector<int> parent;
    std::vector<char> strong;
    const auto node = [&](int b, int run) {
        const int root = bands[std::size_t(b)].runs[std::size_t(run)].parent;
        const long long key = (long long)b << 32 | unsigned(root);
        const auto [it, added] = id.emplace(key, int(parent.size()));
        if (added) {
            keys.push_back({b, root});
            parent.push_back(it->second);
            strong.push_back(bands[std::size_t(b)].runs[std::size_t(root)].strong);
        }
        return it->second;
    };
    const auto find = [&](int i) {
        while (parent[std::size_t(i)] != i) {
            parent[std::size_t(i)] = parent[std::size_t(parent[std::size_t(i)])];
            i = parent[std::size_t(i)];
        }
        return i;
    };
    for (int b = 1; b < int(bands.size()); ++b) {
        const Band& upper = bands[std::size_t(b - 1)];
        const Band& lower = bands[std::size_t(b)];
        const int rows = upper.y1 - upper.y0;
        JoinRows(upper.runs, upper.rowStart[std::size_t(rows - 1)], upper.rowStart.back(),
                 lower.runs, 0, lower.rowStart[1], [&](int i, int j) {
                     const int p = find(node(b - 1, i)), q = find(node(b, j));
                     if (p == q)
                         return;
                     parent[std::size_t(std::max(p, q))] = std::min(p, q);
                     strong[std::size_t(std::min(p, q))] |= strong[std::size_t(std::max(p, q))];
                 });
    }
    for (int i = 0; i < int(keys.size()); ++i)
        bands[std::size_t(keys[std::size_t(i)].band)]
            .runs[std::size_t(keys[std::size_t(i)].run)]
            .strong = strong[std::size_t(find(i))] != 0;
}

void ClearBand(const Band& band, SingleChannelImage<unsigned char>& edges, const Rect& in,
               AbortTester& abort) {
    const int width = in.Width();
    for (int y = band.y0; y < band.y1; ++y) {
        abort.ThrowIfAborted();
        const int row = y - band.y0;
        unsigned char* e = edges.ValuePointer(in.x0, y);
        int x = 0;
        for (int i = band.rowStart[std::size_t(row)]; i < band.rowStart[std::size_t(row + 1)];
             ++i) {
            const Run& run = band.runs[std::size_t(i)];
            const bool keep = band.runs[std::size_t(run.parent)].strong;
            const int end = keep ? run.x0 : run.x1;
            std::memset(e + x, 0, std::size_t(end - x));
            x = run.x1;
        }
        std::memset(e + x, 0, std::size_t(width - x));
    }
}

}  // namespace

void ApplyEdgeHysteresis(SingleChannelImage<unsigned char>& edges, const Rect& inner,
                         unsigned char low, unsigned char high, AbortTester& abort,
                         ProgressUpdateSink& sink) {
    if (inner.IsEmpty())
        return;
    const int rows = inner.Height();
    // Bands of a few rows each give threads of unequal speed enough pieces to even out; the
    // joins across their borders cost a pass over two rows' runs each.
    const int count = inner.Area() < kParallelArea ? 1 : std::clamp(rows / 4, 1, 128);
    std::vector<Band> bands(static_cast<std::size_t>(count));
    for (int b = 0; b < count; ++b) {
        bands[std::size_t(b)].y0 = inner.y0 + int(std::int64_t(rows) * b / count);
        bands[std::size_t(b)].y1 = inner.y0 + int(std::int64_t(rows) * (b + 1) / count);
    }
    if (count == 1) {
        LabelBand(bands[0], edges, inner, low, high, abort, &sink);
        ClearBand(bands[0], edges, inner, abort);
        return;
    }
    ParallelForRange(0, count, 1, &sink, [&](int first, int last) {
        for (int b = first; b < last; ++b)
            LabelBand(bands[std::size_t(b)], edges, inner, low, high, abort, nullptr);
    });
    JoinBands(bands);
    ParallelForRange(0, count, 1, nullptr, [&](int first, int last) {
        for (int b = first; b < last; ++b)
            ClearBand(bands[std::size_t(b)], edges, inner, abort);
    });
}

}  // namespace pigmora
