// Brush dab images: a brush texture (8-bit grey with straight alpha, any size) turned into the
// 16-bit image (0..32768) that the brush operations sample per pixel. Both builders write the
// whole dab they are given; its rect decides the output size.
//
// MakeBrushDabImage fills a paint dab (grey, two colour channels and alpha last,
// premultiplied: colour strength, height, coverage). Its outermost ring of pixels is 0; the
// inside is the texture resampled with the cubic kernel (a = -0.5) onto the dab's rect less
// one pixel, and per pixel, with G = grey / 255 and k = alpha / 255 * coverageScale:
//   coverage = trunc(clamp(k, 0, 1) * 32768)
//   strength = trunc((greyMix * G + 1 - greyMix) * coverage)
//   height   = trunc(k * min(32768, trunc(G * heightScale) + baseHeight))
// each held to 0..32768 (k is not clamped for the height, so a coverage scale above 1 raises
// it until it saturates). A dab smaller than 3 x 3, or an empty texture, leaves all zeros.
//
// ResampleBrushTexture writes channel 0 (colour strength) and the alpha (coverage) of a dab of
// any layout with alpha, from the texture resized by ResizeImage onto the dab's rect:
//   coverage = min(32768, trunc(((A * 32768 + 128) div 255) * coverageScale))
//   strength = min(32768, trunc((greyMix * G / 255 + 1 - greyMix) * coverage))
// Other channels are not touched. A failed resize throws (RenderAbortException, bad_alloc,
// RenderException) with the dab partly written.
//
// Both throw std::bad_alloc when their temporary image cannot be had (the dab is then
// untouched), and RenderException for a dab without the channels they write. No progress, no
// abort test, no state: calls on different dabs may run on several threads over one texture.
#pragma once

#include "image/Image.h"

namespace pigmora {

void MakeBrushDabImage(const Image<unsigned char>& texture, Image<unsigned short>& dab,
                       unsigned short baseHeight, unsigned short heightScale, double coverageScale,
                       double greyMix);

void ResampleBrushTexture(const Image<unsigned char>& texture, Image<unsigned short>& dab,
                          double coverageScale, double greyMix);

}  // namespace pigmora
