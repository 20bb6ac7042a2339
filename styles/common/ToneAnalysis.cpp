/*
 * Derives the grey images that guide stroke placement. AnalyseTone adjusts a copy of the source
 * and mixes it to grey, from which the blurred image and the tone branch off separately. The
 * gradient comes from the tone and the blurred image, and in turn feeds the smooth gradient and
 * the optional edges, so the steps cannot be reordered. Guides is useful only after AnalyseTone
 * has filled the struct.
 */
#include "styles/common/ToneAnalysis.h"

#include "image/RenderException.h"
#include "imageops/ColorAdjuster.h"
#include "imageops/CopyAndGaussianBlur.h"
#include "imageops/EdgeDetector.h"
#include "imageops/GaussianBlur.h"
#include "imageops/Gradients.h"
#include "imageops/GrayConversion.h"

namespace pigmora {

// The edges are not part of the set; a medium that wants them reads them from the struct.
StrokeImageSet ToneAnalysis::Guides() const {
    StrokeImageSet s;
    s.color = blurred;
    s.strength = gradient;
    s.smoothStrength = smoothGradient;
    s.luminance = tone;
    return s;
}

void AnalyseTone(const Image<unsigned char>& source, const StyleSettings& s, float edgeQuantile,
                 ToneAnalysis& out, AbortTester& abort, ProgressUpdateSink& progress) {
    ProgressRange A1(&progress, 0.0, 0.1), A2(&progress, 0.1, 0.2), A3(&progress, 0.2, 0.3),
        A4(&progress, 0.3, 0.4), A5(&progress, 0.4, 0.6), A6(&progress, 0.6, 0.8),
        A7(&progress, 0.8, 1.0);
    const Rect r = source.GetRect();
    Image<unsigned char> adjusted(source.format, r);
    adjusted.CopyFrom(source);
    ColorAdjuster<unsigned char>(adjusted).Apply(0.0, 0.0, s.GetContrast(), s.GetBrightness(),
                                                 abort, &A1);
    std::shared_ptr<Image<unsigned char>> grey;
    ConvertToGray(adjusted, grey, s.GetRedChannelStrength(), s.GetGreenChannelStrength(),
                  s.GetBlueChannelStrength(), s.GetAutomaticColorConversion(), abort, A2);

    // A brush size of 8 and a factor of 0.5 give sigma 4; a sigma of 0 skips both blurs.
    const float sigma = s.workBrushSize * float(s.blurFactor);
    out.blurred = std::make_shared<Image<unsigned char>>(grey->format, r);
    out.blurred->CopyFrom(*grey);
    // Premultiplied before the blur so that the grey of transparent pixels does not bleed into
    // their neighbours.
    out.blurred->Premultiply();
    if (sigma != 0.0f)
        ThrowOnResult(GaussianBlurImage(*out.blurred, sigma, abort, true, &A3, 0.0, 1.0));
    // The tone from the unblurred grey, blurred by itself.
    out.tone = std::make_shared<SingleChannelImage<unsigned short>>(r);
    ExtractLuminance(*grey, *out.tone, abort);
    if (sigma != 0.0f)
        ThrowOnResult(GaussianBlurSingleChannel(*out.tone, sigma, abort, true, &A4, 0.0, 1.0));
    out.gradient = std::make_shared<SingleChannelImage<float>>(r);
    ComputeGradientMagnitude(*out.tone, *out.gradient, *out.blurred, abort, A5, 0.0f, true);
    out.smoothGradient = std::make_shared<SingleChannelImage<float>>(r);
    CopyAndGaussianBlur(2.0, *out.gradient, *out.smoothGradient, abort, &A6);
    // Drops edges left by an earlier analysis into the same struct.
    out.edges.reset();
    // Written as a negation so that NaN, like a negative quantile, means no edges.
    if (!(edgeQuantile >= 0.0f)) {
        A7.Update(1.0);
        return;
    }
    out.edges = std::make_shared<SingleChannelImage<unsigned char>>(r);
    EdgeDetector detector;
    detector.DetectFromIntensity(*out.edges, *out.gradient, *out.tone, edgeQuantile, true, abort,
                                 A7);
}

}  // namespace pigmora
