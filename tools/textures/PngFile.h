// PNG files in exactly the two layouts the texture loaders accept from Qt's reader: brushes
// as 8-bit grey + alpha (which QImage reads as ARGB32 with r = g = b, grey with alpha) and
// papers as 8-bit images with a 256-entry grey palette (read as Indexed8, grey). Qt's own
// writer stores a grey image as plain greyscale, which QImage reads back as Grayscale8, a
// format the loaders refuse, hence this writer.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace pigmora::textures {

// grey and alpha hold w * h bytes, row-major. False when the file cannot be written.
bool WriteGreyAlphaPng(const QString& path, int w, int h, const std::vector<std::uint8_t>& grey,
                       const std::vector<std::uint8_t>& alpha);
bool WriteGreyPalettePng(const QString& path, int w, int h, const std::vector<std::uint8_t>& grey);

}  // namespace pigmora::textures
