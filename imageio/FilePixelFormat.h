// The identity of a file's pixel layout as the codecs report it: bits per pixel, channel
// count and whether 8-bit samples are stored blue first. A reader carries it from the file it
// read into the file it writes.
#pragma once

namespace pigmora {

struct FilePixelFormat {
    int bitsPerPixel = 24;
    int channels = 3;
    bool blueFirst = true;

    // 8 bits per channel, blue, green, red: the format of a reader that has read nothing.
    static constexpr FilePixelFormat Bgr24() { return {24, 3, true}; }
    // 16 bits per channel, red, green, blue.
    static constexpr FilePixelFormat Rgb48() { return {48, 3, false}; }

    friend bool operator==(const FilePixelFormat&, const FilePixelFormat&) = default;
};

}  // namespace pigmora
