// The resampler over bare buffers: wraps dest and source as image views of their formats and
// runs Image<T>::ResampleFrom with T chosen by the destination's bytes per channel (1 or 2;
// anything else throws std::exception). The kernels are documented at Image<T>::ResampleFrom.
#pragma once

#include "image/Image.h"

namespace pigmora {

enum ResampleKernel : int {
    kKernelNearestCenter = 0,
    kKernelTent = 1,
    kKernelCubic = 2,
    kKernelSincAdaptive = 3,
    kKernelSinc = 4,
    kKernelNearestRound = 5,
};

void ResampleImageBuffer(const KVImageBuffer& dest, const PixelFormat& destFormat,
                         const KVImageBuffer& source, const PixelFormat& sourceFormat,
                         const Rect& sourceRect, const Rect& destRect, int kernel);

// The stretch of the adaptive kernels 1 and 3 for a scale between two extents: 1 for any
// enlargement, about 1.8 for a downscale by two, at most 2.
float ResampleStretch(const Rect& sourceRect, const Rect& destRect);

}  // namespace pigmora
