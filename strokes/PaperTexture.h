// The canvas or paper grain chosen by 'CVpt' ("Canvas Texture"): LoadPaperTexture maps the
// four-character code 'CVp0' .. 'CVpG' to its file in "<factory data folder>/PaperTextures/"
// and reads it as an 8-bit grey image (colour space 4, one colour channel; alpha is neither
// required nor refused). 'CVp0' is no paper: an empty pointer, and nothing is looked at.
//
// Every failure throws paper_texture_file_exception: a code without a file ('CVp2', 'CVp6',
// anything outside the range), a factory data folder that is not installed, a missing or
// unreadable file, an unsupported pixel format, a colour image, and any exception while
// reading (allocation failure included).
//
// Threads: called by a setup task; no shared state.
#pragma once

#include <exception>
#include <memory>

#include "image/Image.h"

namespace pigmora {

class paper_texture_file_exception : public std::exception {
public:
    paper_texture_file_exception() = default;
    paper_texture_file_exception(const paper_texture_file_exception&) = default;
    ~paper_texture_file_exception() override;
};

std::shared_ptr<Image<unsigned char>> LoadPaperTexture(int paper);

// The file a 'CVpt' value names ("Canvas.png"), or null for a value that names none.
const char* PaperFileName(int paper);

}  // namespace pigmora
