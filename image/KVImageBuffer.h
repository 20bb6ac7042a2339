// Raw interleaved pixel memory covering a rectangle of image coordinates. Component c of
// pixel (x, y) lies at data + (y - y0) * rowBytes + (x - x0) * pixelBytes + c * bytesPerChannel.
// A buffer that allocates pads every row to a multiple of 4 bytes; a view (of a host buffer,
// a shared-memory segment or another image) may have any rowBytes. Copying yields a view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "image/Rect.h"

namespace pigmora {

class KVImageBuffer {
public:
    unsigned char* data = nullptr;
    int rowBytes = 0;
    int pixelBytes = 0;
    int bytesPerChannel = 0;
    int channels = 0;
    Rect rect;
    bool ownsData = false;
    int pixelStep = 0;     // components from one pixel to the next
    int rowStep = 0;       // components from one row to the next
    int diagonalStep = 0;  // pixelStep + rowStep

    KVImageBuffer() = default;
    // Allocates rect.Height() rows of padded length; pixels are not initialised. Throws
    // BadAllocation ("bad allocation") when the memory cannot be had.
    KVImageBuffer(const Rect& rect, int bytesPerChannel, int channels);
    // A view of memory owned elsewhere.
    KVImageBuffer(unsigned char* data, int rowBytes, int bytesPerChannel, int channels,
                  const Rect& rect);
    KVImageBuffer(const KVImageBuffer& other);
    // Assigning a view over an owning buffer could free pixels the view still points at.
    KVImageBuffer& operator=(const KVImageBuffer& other) = delete;
    KVImageBuffer(KVImageBuffer&& other) noexcept;
    KVImageBuffer& operator=(KVImageBuffer&& other) noexcept;
    virtual ~KVImageBuffer();

    // Copies rect ∩ source.rect ∩ this rect, row by row; both buffers share a pixel layout.
    void CopyRectFrom(const Rect& rect, const KVImageBuffer& source);

    // Byte offset of pixel (x, y) from data, in 64 bits.
    std::ptrdiff_t OffsetOf(int x, int y) const {
        return std::ptrdiff_t(y - rect.y0) * rowBytes + std::ptrdiff_t(x - rect.x0) * pixelBytes;
    }
    unsigned char* PixelAddress(int x, int y) const { return data + OffsetOf(x, y); }

    // Row length of an allocating buffer: width * pixelBytes raised to a multiple of 4.
    static int PaddedRowBytes(int width, int pixelBytes);

private:
    void DeriveSteps();
    std::unique_ptr<unsigned char[]> storage_;
};

}  // namespace pigmora
