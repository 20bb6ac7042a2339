// Texture files: where the installed brush and paper images live and how a file becomes an
// 8-bit Image<unsigned char> (grey or RGB, alpha last and straight when the file has alpha,
// rows padded to 4 bytes, over (0, 0)-(width, height)).
//
// ConvertTextureImage takes the formats Qt delivers for texture files. Indexed8: grey when
// every palette entry has r = g = b (alpha ignored), each pixel (11 R + 16 G + 5 B) >> 5 of
// its entry, colour otherwise (R, G, B of the entry); alpha from the entry when the palette
// is translucent. RGB32: R (grey) or R, G, B. ARGB32: R, A (grey) or R, G, B, A. Qt 6 reads
// some files in formats that Qt did not have when the textures were made; they are first
// brought to what it delivered then: Grayscale8 and Grayscale16 as a grey palette image,
// RGBX64 as RGB32, RGBA64 (straight or premultiplied) as ARGB32. Any other format, an empty
// image or an unreadable file gives result -1 and leaves `image` empty; on success `image`
// holds the new image and result is 0. std::bad_alloc passes through.
//
// FactoryTextureFolder gives "<factory data folder>/<subfolder>/" (FactorySettingsFolder(),
// platform/AppFolders.h), or an empty text with a warning on stderr when the factory data
// folder is not installed, so that a texture path never falls back to the file-system root.
//
// Threads: no shared state; each call reads its own file and makes its own image.
#pragma once

#include <QImage>
#include <QString>
#include <memory>

#include "image/Image.h"
#include "image/KVResult.h"

namespace pigmora {

QString FactoryTextureFolder(const QString& subfolder);

void ReadTextureImage(KVResult& result, std::shared_ptr<Image<unsigned char>>& image,
                      const QString& path);

void ConvertTextureImage(KVResult& result, std::shared_ptr<Image<unsigned char>>& image,
                         const QImage& source);

}  // namespace pigmora
