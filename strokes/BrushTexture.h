// One group of a medium's brush textures: a fixed number of kinds, each a list of 8-bit
// grey-with-alpha brush images (colour space 4, one colour channel, alpha last and straight)
// in load order. What a group or kind means is up to the medium that loads it.
//
// LoadTexture reads "<factory data folder>/BrushTextures/" + fileName (the name appended
// unchanged) and appends it to the kind's list: result 0, or -1 with nothing appended when
// the factory data folder is not installed, the file is missing or unreadable, is not grey,
// has no alpha, or memory runs out while reading or appending. A kind outside 0..kinds - 1
// throws RenderException before any file is looked at, in LoadTexture, AppendTexture and
// GetTextures alike.
//
// Threads: filled by one setup task, then only read; tile tasks share the images by reference.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "image/Image.h"
#include "image/KVResult.h"

namespace pigmora {

class BrushTexture {
public:
    using ImageList = std::vector<std::shared_ptr<Image<unsigned char>>>;

    // kinds >= 0; a negative count throws RenderException.
    explicit BrushTexture(int kinds);

    int KindCount() const { return static_cast<int>(kinds_.size()); }
    // A copy of the kind's list: new references to the same images.
    ImageList GetTextures(int kind) const;
    void LoadTexture(KVResult& result, const QString& fileName, int kind);
    // The grey-and-alpha image of a factory brush file, or null when it cannot be read or is
    // not such an image. Touches no texture set, so files may be read on several threads.
    static std::shared_ptr<Image<unsigned char>> ReadTexture(const QString& fileName);
    // Appends an image made elsewhere (a null image is not appended).
    void AppendTexture(int kind, std::shared_ptr<Image<unsigned char>> image);

private:
    void CheckKind(int kind) const;

    std::vector<ImageList> kinds_;
};

}  // namespace pigmora
