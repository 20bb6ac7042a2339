/*
 * Keeps brush images in per-kind lists, filled either by reading factory files or by handing in
 * finished images. LoadTexture checks the kind, lets ReadTexture fetch the image and test its
 * format, and only then appends it. CheckKind runs before a list is indexed.
 */
#include "strokes/BrushTexture.h"

#include <new>
#include <utility>

#include "image/RenderException.h"
#include "strokes/TextureImage.h"

namespace pigmora {

BrushTexture::BrushTexture(int kinds) {
    if (kinds < 0) {
        throw RenderException();
    }
    kinds_.resize(static_cast<std::size_t>(kinds));
}

void BrushTexture::CheckKind(int kind) const {
    // With zero kinds the upper bound is -1, so every index is refused.
    if (kind < 0 || kind > KindCount() - 1) {
        throw RenderException();
    }
}

BrushTexture::ImageList BrushTexture::GetTextures(int kind) const {
    CheckKind(kind);
    return kinds_[static_cast<std::size_t>(kind)];
}

void BrushTexture::AppendTexture(int kind, std::shared_ptr<Image<unsigned char>> image) {
    CheckKind(kind);
    if (image) {
        kinds_[static_cast<std::size_t>(kind)].push_back(std::move(image));
    }
}

std::shared_ptr<Image<unsigned char>> BrushTexture::ReadTexture(const QString& fileName) {
    const QString folder = FactoryTextureFolder(QStringLiteral("BrushTextures"));
    // Stops here because the joined path would otherwise be the bare file name.
    if (folder.isEmpty())
        return nullptr;
    try {
        std::shared_ptr<Image<unsigned char>> image;
        KVResult read;
        ReadTextureImage(read, image, folder + fileName);
        if (!read.IsSuccess() || !image || image->format.colorSpace != kColorSpaceGray ||
            !image->format.hasAlpha) {
            return nullptr;
        }
        return image;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void BrushTexture::LoadTexture(KVResult& result, const QString& fileName, int kind) {
    CheckKind(kind);
    // Failure stands until the append is done, so the early return below needs no result of its
    // own.
    result = KVResult::Error;
    std::shared_ptr<Image<unsigned char>> image = ReadTexture(fileName);
    if (!image)
        return;
    kinds_[static_cast<std::size_t>(kind)].push_back(std::move(image));
    result = KVResult::Success;
}

}  // namespace pigmora
