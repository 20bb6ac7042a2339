/*
 * Prepares the images a painting tile is built from and converts the finish's float values to
 * channel values. The constructor settles the padded rect, MakeLayers allocates and clears the
 * layers over it, and AdjustColorsAndVignette later changes the paint in place, so they must run
 * in that order. DivideRow and FinishedChannels serve the row-wise finish: an AVX2 loop takes
 * groups of eight values where it can, and a scalar loop takes the rest.
 */
#include "styles/common/PaintingTile.h"

#include "imageops/ColorAdjuster.h"
#include "imageops/PaperTile.h"
#include "imageops/TileVignette.h"
#include "render/Media.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PIGMORA_FINISH_AVX2 1
#include <immintrin.h>
#endif

namespace pigmora {

namespace {

#ifdef PIGMORA_FINISH_AVX2
// Enables AVX2 for the marked functions alone, so the rest can run on processors without it. Such
// a function must be called only after a support check.
#define PIGMORA_AVX2 __attribute__((target("avx2")))

PIGMORA_AVX2 int DivideRowAvx2(float* v, float max, int n) {
    // A real division, since multiplying by a reciprocal could round differently from the scalar
    // loop.
    const __m256 divisor = _mm256_set1_ps(max);
    int i = 0;
    // Stops before a partial group: n = 19 handles 16 values and returns 16, where the caller's
    // scalar loop goes on.
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(v + i, _mm256_div_ps(_mm256_loadu_ps(v + i), divisor));
    return i;
}

// Eight channels: std::clamp's comparisons in its order, the truncating conversions, the
// product in double four lanes at a time.
PIGMORA_AVX2 int FinishedChannelsAvx2(const float* v, int n, int max, double brightening,
                                      int* out) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 scale = _mm256_set1_ps(float(max));
    const __m256d factor = _mm256_set1_pd(brightening);
    const __m256i top = _mm256_set1_epi32(max);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 x = _mm256_loadu_ps(v + i);
        // Both comparisons are false for NaN, so it survives the blends. Its integer conversion
        // gives the lowest int, which a positive brightening leaves negative and the final clamp
        // turns into 0.
        __m256 c = _mm256_blendv_ps(x, one, _mm256_cmp_ps(one, x, _CMP_LT_OQ));
        c = _mm256_blendv_ps(c, zero, _mm256_cmp_ps(x, zero, _CMP_LT_OQ));
        // Truncates before brightening as well as after: 0.5 with max 255 and brightening 1.1 goes
        // 127.5, 127, 139.7, 139, where a single product of 140.25 would give 140.
        const __m256i value = _mm256_cvttps_epi32(_mm256_mul_ps(c, scale));
        const __m128i low = _mm256_cvttpd_epi32(
            _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(value)), factor));
        const __m128i high = _mm256_cvttpd_epi32(
            _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(value, 1)), factor));
        const __m256i product = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        // The limit comes after the product because brightening above 1 can pass max: 250 * 1.1 =
        // 275 is held to 255.
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(out + i),
            _mm256_min_epi32(_mm256_max_epi32(product, _mm256_setzero_si256()), top));
    }
    return i;
}
#endif

}  // namespace

VectorLanes FastestFinishLanes() {
    // A function-local static, so the processor is asked once even when several bands arrive
    // together.
    static const VectorLanes best =
        VectorLanesSupported(VectorLanes::Avx2) ? VectorLanes::Avx2 : VectorLanes::Scalar;
    return best;
}

void DivideRow(float* v, float max, int n, VectorLanes lanes) {
    int i = 0;
#ifdef PIGMORA_FINISH_AVX2
    // Support is tested again here, so asking for Avx2 on a processor without it falls through to
    // the scalar loop with i still 0.
    if (lanes == VectorLanes::Avx2 && VectorLanesSupported(lanes))
        i = DivideRowAvx2(v, max, n);
#endif
    for (; i < n; ++i)
        v[i] = v[i] / max;
}

void FinishedChannels(const float* v, int n, int max, double brightening, int* out,
                      VectorLanes lanes) {
    int i = 0;
#ifdef PIGMORA_FINISH_AVX2
    if (lanes == VectorLanes::Avx2 && VectorLanesSupported(lanes))
        i = FinishedChannelsAvx2(v, n, max, brightening, out);
#endif
    for (; i < n; ++i)
        out[i] = FinishedChannel(v[i], max, brightening);
}

template <typename T>
PaintingTile<T>::PaintingTile(ParameterKey medium, StageRunInfo<T>* runInfo, Image<T>& tileImage,
                              ProgressUpdateSink* task, int padding)
    : info(runInfo),
      abort(*runInfo->abortTester),
      parameters(*runInfo->parameters),
      tile(tileImage),
      tileRect(tileImage.GetRect()),
      source(runInfo->stageInput.get()),
      root(task, 0.0, 1.0),
      paperRange(&root, 0.0, 0.1),
      strokeRange(&root, 0.1, 0.85),
      colorRange(&root, 0.85, 0.88),
      vignetteRange(&root, 0.88, 0.9),
      reliefRange(&root, 0.9, 0.95),
      finishRange(&root, 0.95, 1.0) {
    abort.ThrowIfAborted();
    // Without a stage input, source is the tile itself, so whatever is written to the tile also
    // changes what is read through source.
    if (source)
        tile.CopyRectFrom(*source, tileRect.Intersected(source->GetRect()));
    else
        source = &tile;
    InitStyleSettings(medium, settings, parameters, info);
    // Zero is a valid padding, and only negative values ask for the stroke margin, which is
    // rounded up so that no fraction of a pixel is lost.
    padded = tileRect.Inflated(padding >= 0 ? padding
                                            : CeilToInt(GetStrokeMargin(medium, parameters, info)));
}

template <typename T>
void PaintingTile<T>::MakeLayers(const PaintingPipelineData<T>& data, bool heightMap,
                                 bool paintOverTile) {
    canvas = CanvasPixel<T>(parameters, tile.format);
    paint = Image<T>(PaintLayerFormat(tile.format), paintOverTile ? tileRect : padded);
    paint.Fill(T(0));
    abort.ThrowIfAborted();
    // When skipped, height stays empty, and AdjustColorsAndVignette relies on that to pass no
    // height map on.
    if (heightMap) {
        height = Image<unsigned short>(PixelFormat(kColorSpaceGray, 1, true, 0, 1), padded);
        height.Fill(0);
        abort.ThrowIfAborted();
    }
    paper = SingleChannelImage<T>(padded);
    FillPaperTile(data, paper, *info, abort, paperRange);
}

template <typename T>
void FillPaperTile(const PaintingPipelineData<T>& data, SingleChannelImage<T>& paper,
                   const StageRunInfo<T>& info, AbortTester& abort, ProgressUpdateSink& progress) {
    const ParameterMap& parameters = *info.parameters;
    // The null test must come before the pointer comparison, because two null papers would also
    // compare equal and then be dereferenced. When both pointers name the same paper, its stored
    // range is used; otherwise 'CVcs' is passed as a fraction, 50 becoming 0.5.
    if (GetIntParameter(parameters, "CVpt"_key) == "CVp0"_key || !data.scaledPaper)
        paper.Fill(T(0));
    else if (data.measuredPaper == data.scaledPaper)
        FillTileWithPaperTexture(*data.scaledPaper, data.paperRange, paper, abort, progress);
    else
        FillTileWithPaperTexture(*data.scaledPaper, paper,
                                 GetIntParameter(parameters, "CVcs"_key) * 0.01, info, abort,
                                 progress);
}

template <typename T>
void PaintingTile<T>::AdjustColorsAndVignette(const Rect& over) {
    // The clipping matters even for the whole padded rect, since MakeLayers may have laid the
    // paint over the tile only.
    Image<T> part = paint.View(over.Intersected(paint.GetRect()));
    ColorAdjuster<T> adjuster(part);
    adjuster.Apply(GetIntParameter(parameters, "COwa"_key) * 0.01,
                   GetIntParameter(parameters, "COsb"_key) * 0.01,
                   GetIntParameter(parameters, "COcb"_key) * 0.01,
                   GetIntParameter(parameters, "CObb"_key) * 0.01, abort, &colorRange);
    ApplyTileVignette(VignetteSettings::FromRun(*info), part.GetRect(), part,
                      height.IsEmpty() ? nullptr : &height, abort, &vignetteRange);
}

// The header declares these instantiations extern, so they have to be defined here for other
// sources to link.
template class PaintingTile<unsigned char>;
template class PaintingTile<unsigned short>;
template void FillPaperTile(const PaintingPipelineData<unsigned char>&,
                            SingleChannelImage<unsigned char>&, const StageRunInfo<unsigned char>&,
                            AbortTester&, ProgressUpdateSink&);
template void FillPaperTile(const PaintingPipelineData<unsigned short>&,
                            SingleChannelImage<unsigned short>&,
                            const StageRunInfo<unsigned short>&, AbortTester&, ProgressUpdateSink&);

}  // namespace pigmora
