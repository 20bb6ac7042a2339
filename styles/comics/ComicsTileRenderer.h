// The comics look of one tile: halftone dots, then ink. Into the work image (the tile grown by
// the stroke margin, alpha on; segmented colours in "Color Comics" mode, transparent in black
// and white) RenderComicsTile prints the halftone, then builds an ink image (full scale =
// paper, 0 = ink) from line art (an adaptive threshold of the blurred tone; photorealism 0
// draws none), shading patterns in the darks and a smoothing along the edges, redoes that for
// every drawn mask layer with the layer's offsets inside its mask, drops isolated ink specks
// and multiplies the ink into the work image's colour (straight alpha on return). Only the
// kept rect (inside the work rect: what the caller reads afterwards) is drawn, and the ink
// only a few pixels around it; its bytes are those that keeping the whole work rect gives.
//
// The line art's tone is taken over the work rect grown by its blur's reach (4 sigma, see
// ComicsLineArtReach) from the input, so that lines near cell and tile borders see the picture
// and not an extended edge: the run's input must cover that much (ComicsInputReach).
//
// T = unsigned char (0..255), unsigned short (0..32768); the tone is 16-bit at both depths.
// Reads the pipeline data, its masks and the textures; writes only the work image's kept rect.
// Aborts leave as RenderAbortException, allocation failure as std::bad_alloc; the work image may
// then be partly drawn. A work image narrower or lower than 3 pixels is left as it came.
#pragma once

#include "image/Image.h"
#include "image/Progress.h"
#include "render/StageRunInfo.h"
#include "render/StyleSettings.h"
#include "styles/comics/ComicsPipelineData.h"

namespace pigmora {

template <typename T>
void RenderComicsTile(const ComicsStrokeRenderer<T, unsigned char>& renderer,
                      const StageRunInfo<T>& run, const StyleSettings& settings, Image<T>& work,
                      const Rect& kept, const Image<T>& input, const ComicsPipelineData<T>& data,
                      ProgressUpdateSink& progress);

// The grey of the input over the tone's whole rect, points outside the input mirrored into it:
// 0..32768 at both depths (8-bit g becomes (32768 g + 128) / 255); a transparent pixel is 0.
// RGB, HSB, CMYK, Lab, Gray and duotone inputs; any other colour space gives 0.
template <typename T>
void ComputeToneImage(const Image<T>& input, SingleChannelImage<unsigned short>& tone);

// The ink (full scale = paper, 0 = ink, covering the work image's rect) into the premultiplied
// work image: each colour times the ink fraction v, or 1 - v for an isolated speck (a pixel
// inside the ink's one-pixel border whose eight neighbours all differ from it by at least half
// the range), so a lone ink dot vanishes and a lone hole in solid ink fills. Alpha is left
// alone.
template <typename T>
void MultiplyComicsInk(const SingleChannelImage<T>& ink, Image<T>& work, AbortTester& abort);

extern template void RenderComicsTile(const ComicsStrokeRenderer<unsigned char, unsigned char>&,
                                      const StageRunInfo<unsigned char>&, const StyleSettings&,
                                      Image<unsigned char>&, const Rect&,
                                      const Image<unsigned char>&,
                                      const ComicsPipelineData<unsigned char>&,
                                      ProgressUpdateSink&);
extern template void RenderComicsTile(const ComicsStrokeRenderer<unsigned short, unsigned char>&,
                                      const StageRunInfo<unsigned short>&, const StyleSettings&,
                                      Image<unsigned short>&, const Rect&,
                                      const Image<unsigned short>&,
                                      const ComicsPipelineData<unsigned short>&,
                                      ProgressUpdateSink&);
extern template void MultiplyComicsInk(const SingleChannelImage<unsigned char>&,
                                       Image<unsigned char>&, AbortTester&);
extern template void MultiplyComicsInk(const SingleChannelImage<unsigned short>&,
                                       Image<unsigned short>&, AbortTester&);
extern template void ComputeToneImage(const Image<unsigned char>&,
                                      SingleChannelImage<unsigned short>&);
extern template void ComputeToneImage(const Image<unsigned short>&,
                                      SingleChannelImage<unsigned short>&);

}  // namespace pigmora
