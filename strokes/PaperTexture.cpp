/*
 * Turns a paper code into a loaded grey image, in steps that each end the call on failure: code to
 * file name, texture folder, read, format check. A caller sees three outcomes: an image, an empty
 * pointer for no paper, or the one exception type.
 */
#include "strokes/PaperTexture.h"

#include <QString>

#include "filter/ParameterMap.h"
#include "image/KVResult.h"
#include "strokes/TextureImage.h"

namespace pigmora {

paper_texture_file_exception::~paper_texture_file_exception() = default;

// Two codes share Canvas.png, so a file name does not identify its code. The null result also
// covers 'CVp0'.
const char* PaperFileName(int paper) {
    switch (paper) {
        case "CVp1"_key:
        case "CVpF"_key:
            return "Canvas.png";
        case "CVp3"_key:
            return "CloseWeave.png";
        case "CVp4"_key:
            return "Parchment.png";
        case "CVp5"_key:
            return "RoughPaper.png";
        case "CVp7"_key:
            return "PSCanvas.png";
        case "CVp8"_key:
            return "Cardboard.png";
        case "CVp9"_key:
            return "RoughWeave.png";
        case "CVpA"_key:
            return "BrickWall.png";
        case "CVpB"_key:
            return "CanvasCloth.png";
        case "CVpC"_key:
            return "HotPress.png";
        case "CVpD"_key:
            return "Leather.png";
        case "CVpE"_key:
            return "Wood.png";
        case "CVpG"_key:
            return "ColdPress.png";
        default:
            return nullptr;
    }
}

std::shared_ptr<Image<unsigned char>> LoadPaperTexture(int paper) {
    // This test has to come before the name lookup, which returns null for 'CVp0' too and would
    // turn "no paper" into an exception.
    if (paper == "CVp0"_key) {
        return nullptr;
    }
    const char* file = PaperFileName(paper);
    if (file == nullptr) {
        throw paper_texture_file_exception();
    }
    const QString folder = FactoryTextureFolder(QStringLiteral("PaperTextures"));
    if (folder.isEmpty()) {
        throw paper_texture_file_exception();
    }
    std::shared_ptr<Image<unsigned char>> image;
    try {
        KVResult result;
        ReadTextureImage(result, image, folder + QLatin1String(file));
        // A successful read is not enough: a colour image is dropped here as well, so an empty
        // pointer is the single failure sign tested after the try block.
        if (!result.IsSuccess() || !image || image->format.colorSpace != kColorSpaceGray) {
            image.reset();
        }
    } catch (...) {
        // Whatever was thrown is swallowed and a possibly half-filled image released, which lets
        // the check below raise the documented type instead.
        image.reset();
    }
    if (!image) {
        throw paper_texture_file_exception();
    }
    return image;
}

}  // namespace pigmora
