/*
 * Tests a segmenter that clusters a picture's colours in L*a*b* and then gives each tile pixel the
 * lightness of its nearest cluster. Setup converts the picture and runs the clustering to fill
 * centers; SegmentTile then labels, despeckles, builds a lightness map, smooths it and recolours
 * the tile. Slow one-pixel-at-a-time versions of both passes stand at the top, and the real ones
 * must match them bit for bit. The remaining tests use small planted pictures to pin down ties,
 * empty clusters, transparency, limits, aborts and progress. SegmentTile needs a finished Setup
 * and throws without one.
 */
#include "styles/segmenter/Segmenter.h"

#include <gtest/gtest.h>

#include <QThreadPool>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "image/ColorConversion.h"
#include "image/RandomGenerator.h"
#include "image/RenderException.h"
#include "imageops/SmoothAlongEdges.h"
#include "support/TestPhotos.h"

namespace pigmora {
namespace {

// The full level of a channel: 16-bit images run from 0 to 32768, not to 65535.
template <typename T>
constexpr int kMax = sizeof(T) == 1 ? 255 : 32768;

const PixelFormat kLab(kColorSpaceLab, 3, false, 1, 1);

class NoAbort : public AbortTester {
public:
    bool IsAborted() override { return false; }
};

// Aborts from the n-th question on.
class AbortAfter : public AbortTester {
public:
    explicit AbortAfter(int n) : left_(n) {}
    // The counter is read before it drops, so n = 0 aborts at the first question, while n = 5
    // answers false five times and then true from there on.
    bool IsAborted() override { return left_-- <= 0; }

private:
    int left_;
};

// Keeps each reported fraction in order, so a test can check both the range and that progress
// never runs backwards.
class Recorder : public ProgressUpdateSink {
public:
    void Update(double f) override { values.push_back(f); }
    std::vector<double> values;
};

// The photo at the depth of T with an alpha channel: opaque, except every 7th pixel of every
// 5th row, which is transparent.
template <typename T>
Image<T> Photo(const char* name, int width, bool holes) {
    const auto buffer = test::LoadPhotoBuffer(name, int(sizeof(T)), width);
    EXPECT_TRUE(buffer);
    Image<T> rgb(PixelFormat::RGB(), *buffer);
    Image<T> image(PixelFormat::RGBA(), rgb.GetRect());
    // Only the colours matter in this copy; the loop below sets the alpha of each pixel.
    image.CopyFrom(rgb);
    const Rect& r = image.GetRect();
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            image.PixelPointer(x, y)[3] = T(holes && y % 5 == 0 && x % 7 == 0 ? 0 : kMax<T>);
    return image;
}

void ToLab(const unsigned char* rgb, float* lab) {
    // The input is always 8-bit. Both depths go through this conversion, so they see the same
    // colours when choosing a cluster.
    const float f[3] = {float(rgb[0]) / 255.0f, float(rgb[1]) / 255.0f, float(rgb[2]) / 255.0f};
    RgbToLab(f, lab);
}

// Nearest centre as written: double roots of single-precision sums, strictly smaller wins.
int PlainNearest(const float* lab, const std::vector<Pixel<float>>& centers) {
    // Larger than any distance between L*a*b* colours, so the first centre is always accepted.
    double best = 1e8;
    int label = 0;
    for (std::size_t j = 0; j < centers.size(); ++j) {
        const float dl = lab[0] - centers[j][0], da = lab[1] - centers[j][1],
                    db = lab[2] - centers[j][2];
        // The sum is made in float and only the root in double. Another precision or order of
        // adding could tip a near tie to a different label.
        const double d = std::sqrt(double((dl * dl + da * da) + db * db));
        // Because the comparison is strict, the lower index wins when two centres are equally far
        // away.
        if (d < best) {
            best = d;
            label = int(j);
        }
    }
    return label;
}

// Clustering one pixel after the other, as the set-up pass describes it.
std::vector<Pixel<float>> PlainKMeans(const Image<unsigned char>& picture, int k, int seed,
                                      const Rect& ref) {
    const Rect p = picture.GetRect();
    Image<float> lab(kLab, p);
    for (int y = p.y0; y < p.y1; ++y)
        for (int x = p.x0; x < p.x1; ++x)
            ToLab(picture.PixelPointer(x, y), lab.PixelPointer(x, y));
    std::vector<Pixel<float>> centers;
    RandomGenerator random(seed);
    // One scale, taken from the widths, serves both axes. With a reference 800 wide and a picture
    // 400 wide it is 0.5, so a point 300 into the reference lands 150 into the picture.
    const double s = double(p.Width()) / double(ref.Width());
    for (int i = 0; i < k; ++i) {
        // x is drawn before y for each centre. Swapping the two draws would give other seed points
        // from the same seed.
        const double x = random.NextDoubleInRange(ref.x0, ref.x1);
        // The clamp keeps a seed inside the picture even where the picture is flatter than the
        // reference and the scaled y would run past the bottom.
        const double y = random.NextDoubleInRange(ref.y0, ref.y1);
        const IntPoint at = p.ClampPoint(
            {p.x0 + int(std::trunc(s * (x - ref.x0))), p.y0 + int(std::trunc(s * (y - ref.y0)))});
        Pixel<float> c(kLab);
        std::memcpy(c.values, lab.PixelPointer(at.x, at.y), 3 * sizeof(float));
        centers.push_back(c);
    }
    // Labels start at 0, so in the first round only pixels that go to another cluster count as
    // changed.
    std::vector<int> labels(std::size_t(p.Area()), 0);
    long changed = long(p.Area());
    // At most three rounds, and no further one once 100 pixels or fewer have changed. The count
    // starts at the picture's area, so a picture of 100 pixels or fewer keeps its seeds as
    // centres.
    for (int r = 0; r < 3 && changed > 100; ++r) {
        changed = 0;
        // Float sums depend on the order of adding. They are built here row by row from left to
        // right, and a parallel version has to arrive at the same bits.
        std::vector<float> sums(std::size_t(k) * 3, 0.0f);
        std::vector<unsigned> counts(std::size_t(k), 0);
        std::size_t i = 0;
        for (int y = p.y0; y < p.y1; ++y)
            for (int x = p.x0; x < p.x1; ++x, ++i) {
                // Transparent pixels get label 0 but add nothing to the sums, the counts or the
                // number of changes.
                if (picture.format.hasAlpha && picture.PixelPointer(x, y)[3] == 0) {
                    labels[i] = 0;
                    continue;
                }
                const float* v = lab.PixelPointer(x, y);
                const int j = PlainNearest(v, centers);
                if (labels[i] != j)
                    ++changed;
                labels[i] = j;
                for (int c = 0; c < 3; ++c)
                    sums[std::size_t(j) * 3 + std::size_t(c)] += v[c];
                ++counts[std::size_t(j)];
            }
        // A cluster without pixels is skipped, which avoids a division by zero and leaves its
        // centre where it was.
        for (int j = 0; j < k; ++j)
            for (int c = 0; c < 3 && counts[std::size_t(j)] > 0; ++c)
                centers[std::size_t(j)][c] =
                    sums[std::size_t(j) * 3 + std::size_t(c)] / float(counts[std::size_t(j)]);
    }
    return centers;
}

// The per-tile pass one pixel after the other, every channel through a float and back.
template <typename T>
void PlainSegmentTile(Image<T>& tile, const std::vector<Pixel<float>>& centers, T black) {
    const Rect q = tile.GetRect();
    SingleChannelImage<unsigned char> labels(q);
    for (int y = q.y0; y < q.y1; ++y)
        for (int x = q.x0; x < q.x1; ++x) {
            const T* s = tile.PixelPointer(x, y);
            // 16-bit levels are rounded to the nearest 8-bit one: 32768 becomes 255 and 16384
            // becomes 128.
            unsigned char c8[3];
            for (int c = 0; c < 3; ++c)
                c8[c] = sizeof(T) == 1 ? (unsigned char)s[c]
                                       : (unsigned char)((unsigned(s[c]) * 255u + 16384u) >> 15);
            float lab[3];
            ToLab(c8, lab);
            *labels.ValuePointer(x, y) =
                (unsigned char)(s[3] == 0 ? 0 : PlainNearest(lab, centers));
        }
    // The outer ring is left out because each pixel reads all eight neighbours. Labels change in
    // place, so a pixel sees the new labels above and to its left but the old ones below and to
    // its right.
    for (int y = q.y0 + 1; y < q.y1 - 1; ++y)
        for (int x = q.x0 + 1; x < q.x1 - 1; ++x) {
            unsigned char* p = labels.ValuePointer(x, y);
            // Neighbours are compared with the label the pixel came in with, since *p is
            // overwritten on the way. The last differing neighbour in row order is the one that
            // stays.
            const unsigned char v = *p;
            int count = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dy == 0)
                        continue;
                    const unsigned char n = *labels.ValuePointer(x + dx, y + dy);
                    if (n == v)
                        ++count;
                    else
                        *p = n;
                }
            // Three equal neighbours are enough to count as part of an area, and the pixel gets
            // its own label back.
            if (count >= 3)
                *p = v;
        }
    SingleChannelImage<T> map(q);
    for (int y = q.y0; y < q.y1; ++y)
        for (int x = q.x0; x < q.x1; ++x) {
            const T* s = tile.PixelPointer(x, y);
            // The weights add up to 32768, so after the shift white stays at the full level: 255
            // gives 255 and 32768 gives 32768.
            const unsigned g = (9798u * s[0] + 19234u * s[1] + 3736u * s[2] + 16384u) >> 15;
            // Lightness runs from 0 to 100 and is scaled to 0 to 1 here. A centre of 50 gives
            // level 127 in 8 bits, and pixels whose grey is below the threshold become 0 whatever
            // their cluster.
            const double l = double(centers[*labels.ValuePointer(x, y)][0]) * 0.01;
            *map.ValuePointer(x, y) =
                g >= black ? T(std::trunc(std::clamp(l, 0.0, 1.0) * kMax<T>)) : T(0);
        }
    NoAbort abort;
    SmoothAlongEdges(map, 0.01, abort, nullptr);
    // The second pass works on the result of the first, so the two cannot be merged into one.
    SmoothAlongEdges(map, 0.01, abort, nullptr);
    for (int y = q.y0; y < q.y1; ++y)
        for (int x = q.x0; x < q.x1; ++x) {
            T* s = tile.PixelPointer(x, y);
            float f[4];
            for (int c = 0; c < 4; ++c)
                f[c] = sizeof(T) == 1 ? float(s[c]) / 255.0f : float(s[c]) * 0.000030517578125f;
            float lab[3];
            RgbToLab(f, lab);
            const T m = *map.ValuePointer(x, y);
            // Only the lightness is replaced; a* and b* remain those of the pixel itself. In 8
            // bits, map level 25 becomes an L* of about 9.8.
            lab[0] = sizeof(T) == 1 ? float(double(m) / 255.0 * 100.0)
                                    : float(double(m) * (100.0 / 32768.0));
            LabToRgb(lab, f);
            // Values are clamped first and then truncated, not rounded. Alpha takes the same trip
            // through float as the colours.
            for (int c = 0; c < 4; ++c)
                s[c] = T(std::clamp(f[c], 0.0f, 1.0f) * float(kMax<T>));
        }
}

bool SameCenters(const std::vector<Pixel<float>>& a, const std::vector<Pixel<float>>& b) {
    if (a.size() != b.size())
        return false;
    // Compares raw bytes rather than allowing a tolerance, since the clustering must be exactly
    // repeatable.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(a[i].values, b[i].values, 3 * sizeof(float)) != 0)
            return false;
    return true;
}

template <typename T>
bool SameImage(const Image<T>& a, const Image<T>& b) {
    return test::SameBytes(a.buffer, b.buffer);
}

// A segmenter set up on a black picture, then given these centres by hand.
template <typename T>
Segmenter<T> WithCenters(const std::vector<std::array<float, 3>>& centers) {
    // Setup is run only to put the object into its finished state, with a threshold of 0 so that
    // no pixel is forced to black. Pass between 2 and 256 centres: Setup limits the count to that
    // range, and the copy below relies on one slot for each centre.
    Image<unsigned char> picture(PixelFormat::RGB(), Rect(0, 0, 3, 2));
    picture.Fill(0);
    Segmenter<T> segmenter(picture.GetRect());
    NoAbort abort;
    segmenter.Setup(picture, int(centers.size()), 0.0, 1, abort, nullptr);
    for (std::size_t i = 0; i < centers.size(); ++i)
        std::memcpy(segmenter.centers[i].values, centers[i].data(), 3 * sizeof(float));
    return segmenter;
}

// ---- the set-up pass ----

TEST(SegmenterSetup, MatchesPlainClusteringBitForBitOnAnyThreadCount) {
    // Large enough to be labelled in parallel bands.
    const Image<unsigned char> photo = Photo<unsigned char>("chelsea.jpg", 400, true);
    ASSERT_GE(photo.GetRect().Area(), 65536);
    // The reference does not start at zero, so a seed point that forgot to subtract its origin
    // would show up as a different palette.
    const Rect ref(10, 20, 810, 620);
    const std::vector<Pixel<float>> expected = PlainKMeans(photo, 8, 42, ref);

    NoAbort abort;
    QThreadPool* pool = QThreadPool::globalInstance();
    // The pool is shared by the whole process, so its thread count is kept here and put back after
    // the loop.
    const int threads = pool->maxThreadCount();
    for (int n : {1, 4}) {
        pool->setMaxThreadCount(n);
        Segmenter<unsigned char> s8(ref);
        // The palette is built from the 8-bit picture at either depth, so both segmenters must
        // hold the same centres.
        Segmenter<unsigned short> s16(ref);
        EXPECT_EQ(s8.Setup(photo, 8, 0.0, 42, abort, nullptr), 0);
        EXPECT_EQ(s16.Setup(photo, 8, 0.0, 42, abort, nullptr), 0);
        EXPECT_TRUE(SameCenters(s8.centers, expected)) << n << " threads";
        EXPECT_TRUE(SameCenters(s16.centers, expected)) << n << " threads";
        EXPECT_EQ(s8.centers[0].format, kLab);
        // A second Setup on the same object rebuilds the same palette.
        s8.Setup(photo, 8, 0.0, 42, abort, nullptr);
        EXPECT_TRUE(SameCenters(s8.centers, expected));
    }
    pool->setMaxThreadCount(threads);

    // Another seed must give another palette; otherwise the matches above could come from a seed
    // that is ignored.
    Segmenter<unsigned char> other(ref);
    other.Setup(photo, 8, 0.0, 43, abort, nullptr);
    EXPECT_FALSE(SameCenters(other.centers, expected));
}

// RunKMeans on a planted L*a*b* picture: everything is (0, 0, 0) except the seed points of the
// three clusters, (10, 0, 0), (6, 8, 0) and (10, 0, 0) again, and the transparent pixels,
// (90, 0, 0). The zeros lie at distance 10 from both of the first two centres.
TEST(SegmenterSetup, KMeansTiesEmptyClustersTransparencyAndSmallPictures) {
    const Rect ref(0, 0, 100, 80);
    // The first picture has exactly 100 pixels, which is not enough to start a round, so its seeds
    // must come back unchanged.
    const struct {
        int width, height;
        bool iterates;
    } cases[] = {{10, 10, false}, {15, 12, true}, {50, 40, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const Rect p(3, 5, 3 + c.width, 5 + c.height);
        std::vector<IntPoint> seeds;
        // Repeats the draws of the clustering with the same seed to learn which pixels will become
        // the centres, so that colours can be planted there.
        RandomGenerator random(7);
        const double s = double(p.Width()) / ref.Width();
        for (int i = 0; i < 3; ++i) {
            const double x = random.NextDoubleInRange(ref.x0, ref.x1);
            const double y = random.NextDoubleInRange(ref.y0, ref.y1);
            seeds.push_back(p.ClampPoint({p.x0 + int(s * x), p.y0 + int(s * y)}));
        }
        // Two seeds on one pixel would overwrite each other's planted colour and make the expected
        // centres wrong.
        ASSERT_FALSE(seeds[0] == seeds[1] || seeds[1] == seeds[2] || seeds[0] == seeds[2]);

        // Here the picture only tells which pixels are transparent; the colours to cluster come
        // from lab.
        Image<unsigned char> picture(PixelFormat::RGBA(), p);
        picture.Fill(255);
        Image<float> lab(kLab, p);
        lab.Fill(0.0f);
        int transparent = 0;
        // Every fourth pixel of the bottom row becomes transparent, except where a seed lies. If
        // such a pixel were counted, its lightness of 90 would visibly shift a centre.
        for (int x = p.x0; x < p.x1; x += 4) {
            const IntPoint at{x, p.y1 - 1};
            if (at == seeds[0] || at == seeds[1] || at == seeds[2])
                continue;
            picture.PixelPointer(at.x, at.y)[3] = 0;
            lab.PixelPointer(at.x, at.y)[0] = 90.0f;
            ++transparent;
        }
        const float planted[3][3] = {{10, 0, 0}, {6, 8, 0}, {10, 0, 0}};
        for (int i = 0; i < 3; ++i)
            std::memcpy(lab.PixelPointer(seeds[size_t(i)].x, seeds[size_t(i)].y), planted[i],
                        sizeof(planted[i]));

        Segmenter<unsigned char> segmenter(ref);
        // RunKMeans is called directly, so the count and the seed that Setup would store are set
        // by hand.
        segmenter.clusterCount = 3;
        segmenter.seed = 7;
        SingleChannelImage<unsigned char> labels(p);
        NoAbort abort;
        EXPECT_EQ(segmenter.RunKMeans(picture, lab, labels, abort, nullptr), 0);
        ASSERT_EQ(segmenter.centers.size(), 3u);
        // Cluster 0 takes the ties and its own duplicate, never the transparent pixels;
        // cluster 2 gets no pixel and keeps its seed.
        const float count = float(p.Area() - 1 - transparent);
        // The two (10, 0, 0) points sum to 20 and the zeros add nothing, so cluster 0 ends at 20 /
        // count. Only the (6, 8, 0) pixel leaves label 0 in the first round, and one change is too
        // few for a second. A second round would hand the two (10, 0, 0) points to cluster 2.
        const float expected[3][3] = {
            {c.iterates ? 20.0f / count : 10.0f, 0, 0}, {6, 8, 0}, {10, 0, 0}};
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(segmenter.centers[size_t(i)][k], expected[i][k]) << i << " " << k;
    }
}

TEST(SegmenterSetup, StoresCountThresholdAndSeed) {
    Image<unsigned char> picture(PixelFormat::RGB(), Rect(0, 0, 12, 9));
    picture.Fill(90);
    // Counts are limited to 2 to 256, which lets a label fit in one byte. Thresholds are limited
    // to 0 to 1, scaled to the depth and truncated: 0.1 gives 25 of 255 and 3276 of 32768. A NaN
    // threshold counts as 0. The 256 centres outnumber the picture's 108 pixels, so seeds may
    // repeat.
    const struct {
        int count;
        double threshold;
        int clusters, black8, black16;
    } cases[] = {
        {0, 0.1, 2, 25, 3276},
        {1, 0.0, 2, 0, 0},
        {3, 1.0, 3, 255, 32768},
        {12, -0.5, 12, 0, 0},
        {256, 2.0, 256, 255, 32768},
        {300, 0.5, 256, 127, 16384},
        {-4, std::numeric_limits<double>::quiet_NaN(), 2, 0, 0},
    };
    NoAbort abort;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        Segmenter<unsigned char> s8(picture.GetRect());
        Segmenter<unsigned short> s16(picture.GetRect());
        s8.Setup(picture, c.count, c.threshold, 99, abort, nullptr);
        s16.Setup(picture, c.count, c.threshold, 99, abort, nullptr);
        EXPECT_EQ(s8.clusterCount, c.clusters);
        EXPECT_EQ(int(s8.centers.size()), c.clusters);
        EXPECT_EQ(int(s8.blackThreshold), c.black8);
        EXPECT_EQ(int(s16.blackThreshold), c.black16);
        EXPECT_EQ(s8.seed, 99);
        EXPECT_TRUE(s8.IsSetUp());
    }
}

TEST(SegmenterSetup, SeedFractionsOfTheReferenceLandAtTheSameFractionsOfThePicture) {
    // Colours that tell every position apart: red steps along x, green and blue along y.
    auto picture = [](int w, int h) {
        Image<unsigned char> image(PixelFormat::RGB(), Rect(5, 2, 5 + w, 2 + h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned char* p = image.PixelPointer(5 + x, 2 + y);
                p[0] = (unsigned char)(x * 255 / (w - 1));
                p[1] = (unsigned char)(y * 255 / (h - 1));
                // Tells apart rows that share a green level: in a picture 300 rows high, rows 0
                // and 1 both have green 0, but blue 0 and 7.
                p[2] = (unsigned char)((y * 7) % 256);
            }
        return image;
    };
    // The reference is 4:3 like the pictures, so the scale taken from the widths also fits the
    // heights: 200 / 1000 and 150 / 750 are both 0.2.
    const Rect ref(100, 50, 1100, 800);
    NoAbort abort;
    for (int w : {200, 400, 800}) {
        SCOPED_TRACE(w);
        const Image<unsigned char> image = picture(w, w * 3 / 4);
        Segmenter<unsigned char> segmenter(ref);
        segmenter.maxIterations = 0;  // the seeds themselves
        segmenter.Setup(image, 12, 0.0, 5, abort, nullptr);
        RandomGenerator random(5);
        for (int i = 0; i < 12; ++i) {
            const double u = (random.NextDoubleInRange(ref.x0, ref.x1) - ref.x0) / ref.Width();
            const double v = (random.NextDoubleInRange(ref.y0, ref.y1) - ref.y0) / ref.Height();
            // Multiplies a fraction by the picture's size, while the clustering multiplies a
            // distance by one scale. The two can truncate to neighbouring pixels.
            const IntPoint near{5 + int(u * w), 2 + int(v * image.Height())};
            bool found = false;
            // Up to one pixel off where the two roundings part.
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    const IntPoint at = image.GetRect().ClampPoint({near.x + dx, near.y + dy});
                    float lab[3];
                    ToLab(image.PixelPointer(at.x, at.y), lab);
                    found = std::memcmp(lab, segmenter.centers[size_t(i)].values, sizeof(lab)) == 0;
                }
            EXPECT_TRUE(found) << "seed " << i << " at " << u << ", " << v;
        }
    }
}

TEST(SegmenterSetup, AbortsAndBadPicturesLeaveItNotSetUp) {
    Image<unsigned char> picture(PixelFormat::RGB(), Rect(0, 0, 40, 30));
    picture.Fill(120);
    Image<unsigned short> tile(PixelFormat::RGB(), Rect(0, 0, 4, 4));
    tile.Fill(100);
    NoAbort abort;

    // A segmenter that has never been set up must refuse a tile rather than work with an empty
    // palette.
    Segmenter<unsigned short> fresh(picture.GetRect());
    EXPECT_FALSE(fresh.IsSetUp());
    EXPECT_THROW(fresh.SegmentTile(tile, abort, nullptr), RenderException);

    // In the conversion (30 rows), at the clustering's start and inside its labelling.
    for (int after : {0, 5, 30, 45}) {
        SCOPED_TRACE(after);
        Segmenter<unsigned short> segmenter(picture.GetRect());
        AbortAfter aborting(after);
        EXPECT_THROW(segmenter.Setup(picture, 3, 0.0, 1, aborting, nullptr), RenderAbortException);
        EXPECT_FALSE(segmenter.IsSetUp());
        EXPECT_THROW(segmenter.SegmentTile(tile, abort, nullptr), RenderException);
        // A finished Setup, then an aborted one: not set up either.
        segmenter.Setup(picture, 3, 0.0, 1, abort, nullptr);
        EXPECT_TRUE(segmenter.IsSetUp());
        // Shows that the segmenter was usable before the second Setup, so the failure afterwards
        // comes from the abort.
        EXPECT_EQ(segmenter.SegmentTile(tile, abort, nullptr), 0);
        AbortAfter again(after);
        EXPECT_THROW(segmenter.Setup(picture, 3, 0.0, 1, again, nullptr), RenderAbortException);
        EXPECT_FALSE(segmenter.IsSetUp());
    }

    Segmenter<unsigned char> segmenter(picture.GetRect());
    // An empty picture has no pixel to take a seed from.
    EXPECT_THROW(segmenter.Setup(Image<unsigned char>(PixelFormat::RGB(), Rect()), 3, 0.0, 1, abort,
                                 nullptr),
                 RenderException);
    Image<unsigned char> gray(PixelFormat(kColorSpaceGray, 1, false), picture.GetRect());
    gray.Fill(3);
    EXPECT_THROW(segmenter.Setup(gray, 3, 0.0, 1, abort, nullptr), RenderException);
    // This reference is 5 high but has no width, and the seed scale divides by the width.
    Segmenter<unsigned char> noReference(Rect(4, 4, 4, 9));
    EXPECT_THROW(noReference.Setup(picture, 3, 0.0, 1, abort, nullptr), RenderException);
    EXPECT_FALSE(noReference.IsSetUp());
}

TEST(SegmenterSetup, ProgressStaysInItsRanges) {
    const Image<unsigned char> photo = Photo<unsigned char>("coffee.jpg", 120, false);
    Segmenter<unsigned char> segmenter(photo.GetRect());
    Recorder progress;
    NoAbort abort;
    segmenter.Setup(photo, 5, 0.0, 3, abort, &progress);
    ASSERT_GE(progress.values.size(), 3u);
    EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
    EXPECT_GT(progress.values.front(), 0.2);
    // The conversion reports once for each row and ends at 0.3, so entry Height() - 1 is its last
    // one. Clustering then stays below 0.4.
    EXPECT_NEAR(progress.values[size_t(photo.Height()) - 1], 0.3, 1e-12);
    EXPECT_LT(progress.values.back(), 0.4);

    Image<unsigned char> tile = Photo<unsigned char>("coffee.jpg", 60, false);
    Recorder tileProgress;
    segmenter.SegmentTile(tile, abort, &tileProgress);
    ASSERT_FALSE(tileProgress.values.empty());
    EXPECT_TRUE(std::is_sorted(tileProgress.values.begin(), tileProgress.values.end()));
    // A tile reports between 0.7 and 1, above the range of the set-up, so the two can share one
    // progress display.
    EXPECT_GT(tileProgress.values.front(), 0.7);
    EXPECT_DOUBLE_EQ(tileProgress.values.back(), 1.0);
}

// ---- the per-tile pass ----

template <typename T>
void ExpectPlainTileBytes() {
    const Image<unsigned char> setupPicture = Photo<unsigned char>("astronaut.jpg", 300, true);
    Segmenter<T> segmenter(setupPicture.GetRect());
    NoAbort abort;
    // A threshold of 0.3 makes dark pixels black, so that branch of the lightness map is compared
    // as well.
    segmenter.Setup(setupPicture, 9, 0.3, 11, abort, nullptr);
    // Large enough for the parallel bands, at another scale than the set-up picture.
    Image<T> tile = Photo<T>("astronaut.jpg", 330, true);
    ASSERT_GE(tile.GetRect().Area(), 65536);
    Image<T> expected(tile.format, tile.GetRect());
    expected.CopyFrom(tile);
    // Uses the segmenter's own centres and threshold, so a mismatch here points to the tile pass
    // and not to the clustering.
    PlainSegmentTile(expected, segmenter.centers, segmenter.blackThreshold);
    EXPECT_EQ(segmenter.SegmentTile(tile, abort, nullptr), 0);
    EXPECT_TRUE(SameImage(tile, expected));
}

TEST(SegmenterTile, MatchesThePlainPassByteForByte) {
    ExpectPlainTileBytes<unsigned char>();
    ExpectPlainTileBytes<unsigned short>();
}

// Tiles drawn as digits: 0 black, 1 white, 2 grey, t white and transparent. With the centres
// black, white and mid-grey, each digit is its own label before despeckling; the tile must
// come out as its expected labels recoloured.
template <typename T>
void ExpectLabels(const std::vector<std::string>& rows, const std::vector<std::string>& labels) {
    const int w = int(rows[0].size()), h = int(rows.size());
    // The tile starts away from the origin, so code that mixes up image coordinates and array
    // offsets fails.
    const Rect q(20, 30, 20 + w, 30 + h);
    Image<T> tile(PixelFormat::RGBA(), q);
    SingleChannelImage<unsigned char> expected(q);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const char c = rows[size_t(y)][size_t(x)];
            T* p = tile.PixelPointer(q.x0 + x, q.y0 + y);
            // A 't' falls through to white, so only its alpha separates it from a '1'. Were alpha
            // ignored, it would get label 1.
            const T v = c == '0' ? T(0) : c == '2' ? T(kMax<T> / 2) : T(kMax<T>);
            p[0] = p[1] = p[2] = v;
            p[3] = c == 't' ? T(0) : T(kMax<T>);
            *expected.ValuePointer(q.x0 + x, q.y0 + y) =
                (unsigned char)(labels[size_t(y)][size_t(x)] - '0');
        }
    const Segmenter<T> segmenter = WithCenters<T>({{0, 0, 0}, {100, 0, 0}, {50, 0, 0}});
    NoAbort abort;

    Image<T> want(tile.format, q);
    want.CopyFrom(tile);
    // Both sides are recoloured by the same code, so the comparison tests the labels alone.
    segmenter.ApplyClusterLightness(want, expected, abort, nullptr);
    EXPECT_EQ(segmenter.SegmentTile(tile, abort, nullptr), 0);
    EXPECT_TRUE(SameImage(tile, want));
}

TEST(SegmenterTile, LabelsAndDespeckling) {
    // In the case with two equal neighbours, the upper left 1 has two equal neighbours and takes
    // the 2 at its lower right. The pixels after it each end on a 0 as their last differing
    // neighbour. In the case on changes in place, the second 1 of the upper row starts with three
    // equal neighbours but has lost its left one by the time it is reached.
    const struct {
        const char* what;
        std::vector<std::string> tile, labels;
    } cases[] = {
        {"eight other neighbours: taken", {"000", "010", "000"}, {"000", "000", "000"}},
        {"eight grey neighbours: taken", {"222", "212", "222"}, {"222", "222", "222"}},
        {"exactly three equal neighbours: kept",
         {"00000", "01100", "01100", "00000"},
         {"00000", "01100", "01100", "00000"}},
        {"two equal: the last differing neighbour, lower right first",
         {"0000", "0110", "0120", "0000"},
         {"0000", "0200", "0000", "0000"}},
        {"in place: a neighbour changed above or left no longer counts",
         {"000000", "011000", "001100", "000000"},
         {"000000", "000000", "000000", "000000"}},
        {"outer ring stays", {"1000", "0000", "0001", "1001"}, {"1000", "0000", "0001", "1001"}},
        {"two columns: nothing despeckled", {"00", "10", "01", "00"}, {"00", "10", "01", "00"}},
        {"two rows: nothing despeckled", {"01000", "00010"}, {"01000", "00010"}},
        {"transparent pixels get label 0", {"ttt", "ttt", "ttt"}, {"000", "000", "000"}},
        {"one pixel", {"1"}, {"1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectLabels<unsigned char>(c.tile, c.labels);
        ExpectLabels<unsigned short>(c.tile, c.labels);
    }
}

// A black pixel, (0, 0, 0) in L*a*b*, lies at distance 10 from both (10, 0, 0) and (6, 8, 0):
// the lower index gives its lightness.
TEST(SegmenterTile, TiesGoToTheLowerIndex) {
    const std::array<float, 3> a = {10, 0, 0}, b = {6, 8, 0};
    NoAbort abort;
    // Runs both orders of the centres, so the result must follow the index and cannot come from a
    // preference for the lighter or darker one.
    for (bool swapped : {false, true}) {
        const Segmenter<unsigned char> segmenter =
            WithCenters<unsigned char>({swapped ? b : a, swapped ? a : b});
        Image<unsigned char> tile(PixelFormat::RGB(), Rect(0, 0, 3, 3));
        tile.Fill(0);
        segmenter.SegmentTile(tile, abort, nullptr);
        // The grey of L* 10 (level 25) or 6 (level 15), with black's own a* and b*.
        float lab[3] = {float(double(swapped ? 15 : 25) / 255.0 * 100.0), 0, 0}, rgb[3];
        LabToRgb(lab, rgb);
        EXPECT_EQ(tile.PixelPointer(1, 1)[1], (unsigned char)(rgb[1] * 255.0f)) << swapped;
    }
}

template <typename T>
void ExpectAlphaKept() {
    // One pixel for each alpha level: 256 by 1 for bytes and 256 by 129 for 16 bits, where the 255
    // pixels left over repeat the full level.
    const int n = kMax<T> + 1;
    const Rect q(0, 0, 256, (n + 255) / 256);
    Image<T> tile(PixelFormat::RGBA(), q);
    for (int i = 0; i < int(q.Area()); ++i) {
        T* p = tile.PixelPointer(i % 256, i / 256);
        p[0] = T(i * 7 % kMax<T>);
        p[1] = T(i * 13 % kMax<T>);
        p[2] = T(i % kMax<T>);
        p[3] = T(std::min(i, kMax<T>));
    }
    Image<unsigned char> picture = Photo<unsigned char>("rocket.jpg", 100, false);
    Segmenter<T> segmenter(picture.GetRect());
    NoAbort abort;
    segmenter.Setup(picture, 6, 0.2, 3, abort, nullptr);
    segmenter.SegmentTile(tile, abort, nullptr);
    // Recolouring divides alpha by the full level, multiplies it back and truncates. A product
    // just under a whole number would lose a level, so each level is checked and not just a
    // sample.
    for (int i = 0; i < int(q.Area()); ++i)
        ASSERT_EQ(int(tile.PixelPointer(i % 256, i / 256)[3]), std::min(i, kMax<T>)) << i;
}

TEST(SegmenterTile, EveryAlphaPassesTheRecolouring) {
    ExpectAlphaKept<unsigned char>();
    ExpectAlphaKept<unsigned short>();
}

TEST(SegmenterTile, RejectsLabelsPastThePaletteAndMismatchedMaps) {
    const Segmenter<unsigned char> segmenter =
        WithCenters<unsigned char>({{0, 0, 0}, {50, 0, 0}, {90, 0, 0}});
    NoAbort abort;
    Image<unsigned char> tile(PixelFormat::RGB(), Rect(0, 0, 4, 4));
    tile.Fill(10);
    SingleChannelImage<unsigned char> labels(tile.GetRect());
    // With three centres the valid labels are 0 to 2, so 3 is the first one past the end.
    labels.Fill(3);
    EXPECT_THROW(segmenter.ApplyClusterLightness(tile, labels, abort, nullptr), RenderException);
    // One row short of the tile; reading it at the tile's last row would run outside the map.
    SingleChannelImage<unsigned char> other(Rect(0, 0, 4, 3));
    other.Fill(0);
    EXPECT_THROW(segmenter.ApplyClusterLightness(tile, other, abort, nullptr), RenderException);
}

}  // namespace
}  // namespace pigmora
