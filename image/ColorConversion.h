// Stateless colour conversions between RGB, HSV (hue as a fraction of the circle), CMYK and
// CIE L*a*b* (D50 matrix, reference white 1, 1, 1). Values are 0..1 unless said otherwise,
// L in 0..100. Inputs and outputs are arrays of three (CMYK: four) components; nothing fails
// or allocates. The float L*a*b* forms hold their constants in single precision.
#pragma once

namespace pigmora {

// A hue of 1 is taken as 0; a hue whose sector falls outside 0..5 writes nothing.
void HsvToRgb(const double* hsv, double* rgb);
void RgbToHsv(const double* rgb, double* hsv);
void RgbToLab(const float* rgb, float* lab);
void RgbToLab(const double* rgb, double* lab);
// The two halves of the float RgbToLab: the sRGB curve of one channel, then the rest from
// linear channels. LinearRgbToLab of the three SrgbToLinear values equals RgbToLab bit for bit,
// so a caller may keep the curve in a table over its channel values.
float SrgbToLinear(float c);
void LinearRgbToLab(const float* linear, float* lab);
void LabToRgb(const float* lab, float* rgb);
void LabToRgb(const double* lab, double* rgb);
void CmykToRgb(const double* cmyk, double* rgb);

}  // namespace pigmora
