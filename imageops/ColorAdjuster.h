// The final colour correction of a rendered picture (ColorAdjuster) and the tone curve of the
// grey media (AdjustBrightnessContrast).
//
// Controls are doubles, normally -1..1 (the parameter values times 0.01): temperature (cool
// below 0, warm above), saturation, contrast and brightness; 0 leaves a control off.
// Channels: unsigned char 0..255, unsigned short 0..32768. Both work in place over the
// image's whole rect and write nothing outside it. ColorAdjuster::Apply changes the three
// colour components of RGB images (any alpha position); alpha passes unchanged (a 16-bit
// alpha above 32768 is clamped to it). Images with other than three colour channels are left
// as they are. Apply tests for an abort before every row (rows done stay adjusted) and
// reports the fraction of pixels done after every row to progress (may be null).
// AdjustBrightnessContrast changes only element 0 of every pixel, without abort test or
// progress. Re-entrant: nothing is shared between calls.
#pragma once

#include "image/Image.h"
#include "image/Pixel.h"
#include "image/Progress.h"

namespace pigmora {

template <typename T>
class ColorAdjuster {
public:
    Image<T>* target;  // not owned
    // Only their hues matter: they set the direction of the temperature shift.
    Pixel<double> coolTint;
    Pixel<double> warmTint;

    explicit ColorAdjuster(Image<T>& targetImage);

    void Apply(double temperature, double saturation, double contrast, double brightness,
               AbortTester& abort, ProgressUpdateSink* progress);
};

template <typename T>
void AdjustBrightnessContrast(Image<T>& image, double contrast, double brightness);

}  // namespace pigmora
