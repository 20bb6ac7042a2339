// Image<T>: a PixelFormat and a KVImageBuffer, the image type of the render engine, for
// T = unsigned char (0..255), unsigned short (0..32768: full intensity is 0x8000) and float
// (0..1). SingleChannelImage<T> holds one element per pixel (masks, weights, height maps,
// grid bins) and an outside value for samplers. Images live in image coordinates: the first
// stored pixel is (rect.x0, rect.y0), and copies work on the overlap of two rects.
//
// An image either owns its pixels or is a view of memory owned elsewhere, which must outlive
// it. Pixel memory is never reallocated. Nothing here locks: parallel tasks each write their
// own rectangle. Iterators are declared here and defined in image/ImageIterators.h.
#pragma once

#include <cstddef>
#include <memory>

#include "image/KVImageBuffer.h"
#include "image/KVResult.h"
#include "image/Pixel.h"
#include "image/PixelFormat.h"
#include "image/Rect.h"

namespace pigmora {

template <typename T>
class Image {
public:
    using ChannelType = T;

    PixelFormat format;
    KVImageBuffer buffer;
    int pixelStep = 0;  // in units of T
    int rowStep = 0;
    int diagonalStep = 0;

    Image() = default;
    // Allocates an owned, uninitialised image; throws BadAllocation.
    Image(const PixelFormat& format, const Rect& rect);
    // A view of the buffer's memory (never owned).
    Image(const PixelFormat& format, const KVImageBuffer& buffer);
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;
    virtual ~Image();

    // A view of the part r of this image (r must lie inside it).
    Image View(const Rect& r) const;

    const Rect& GetRect() const { return buffer.rect; }
    int Width() const { return buffer.rect.Width(); }
    int Height() const { return buffer.rect.Height(); }
    bool IsEmpty() const { return buffer.rect.IsEmpty(); }
    T* Data() const { return reinterpret_cast<T*>(buffer.data); }
    T* PixelPointer(int x, int y) const {
        return Data() + std::ptrdiff_t(x - buffer.rect.x0) * pixelStep +
               std::ptrdiff_t(y - buffer.rect.y0) * rowStep;
    }

    // rect ∩ this ∩ source, converting between alpha positions; for incompatible formats
    // only the colour components are copied, unchanged, and the destination alpha stays.
    void CopyRectFrom(const Image& source, const Rect& rect);
    void CopyFrom(const Image& source) { CopyRectFrom(source, source.GetRect()); }
    // The overlap of this (16-bit) image and dest, every component v as (v*255+16384)>>15.
    void CopyTo8Bit(Image<unsigned char>& dest) const;
    // The same over rect, which must lie inside both images.
    static void CopyRectTo8Bit(const Image& source, Image<unsigned char>& dest, const Rect& rect);
    void Fill(T value);
    // rect must lie inside the image.
    void FillRect(T value, const Rect& rect);
    // Colours, and alpha when both carry it.
    void SetAllPixels(const Pixel<T>& value);
    void SetPixelsInRect(const Pixel<T>& value, const Rect& rect);
    void SetPixelsInRect(const Rect& rect, const Pixel<T>& value) { SetPixelsInRect(value, rect); }
    void Premultiply();
    void Unpremultiply();

    // Fills this whole image from source scaled by sourceRect/destRect with kernel 0..5
    // (0 nearest centre, 1 tent, 2 Catmull-Rom, 3 adaptive sinc lobe, 4 sinc lobe, 5 nearest
    // rounded); other codes write nothing. Tiles of a destination give the pixels of the
    // whole. Throws BadAllocation before writing anything. For 8- and 16-bit channels.
    void ResampleFrom(const Image& source, const Rect& sourceRect, const Rect& destRect,
                      int kernel);
    void ResampleNearestCenter(const Image& source, const Rect& sourceRect, const Rect& destRect);
    void ResampleFourTap(const Image& source, const Rect& sourceRect, const Rect& destRect,
                         const float* table);
    void ResampleEightTap(const Image& source, const Rect& sourceRect, const Rect& destRect,
                          const float* table);
    void ResampleNearestRound(const Image& source, const Rect& sourceRect, const Rect& destRect);

    class IteratorInterface;
    class LeftToRightTopToBottomIterator;
    class TopToBottomLeftToRightIterator;
    class ConstIteratorInterface;
    class LeftToRightTopToBottomConstIterator;

protected:
    void DeriveSteps();
};

template <typename T>
class SingleChannelImage : public Image<T> {
public:
    T outsideValue{};

    SingleChannelImage() : Image<T>() { this->format = PixelFormat::SingleChannel(); }
    // Owned, uninitialised elements; throws BadAllocation.
    explicit SingleChannelImage(const Rect& rect);
    // A view of a one-element-per-pixel buffer.
    explicit SingleChannelImage(const KVImageBuffer& buffer);
    SingleChannelImage(SingleChannelImage&&) noexcept = default;
    SingleChannelImage& operator=(SingleChannelImage&&) noexcept = default;

    T* ValuePointer(int x, int y) const { return this->PixelPointer(x, y); }
    // The element at (x, y), or outsideValue outside the rectangle.
    const T& ValueAt(int x, int y) const {
        const Rect& r = this->GetRect();
        if (x < r.x0 || y < r.y0 || x >= r.x1 || y >= r.y1)
            return outsideValue;
        return *this->PixelPointer(x, y);
    }

    class IteratorInterface;
    class LeftToRightTopToBottomIterator;
    class ConstIteratorInterface;
    class LeftToRightTopToBottomConstIterator;
};

// 0 when the pointer is set, -1 when it is null.
template <typename P>
KVResult ResultFromHandle(const std::shared_ptr<P>& p) {
    return p ? KVResult::Success : KVResult::Error;
}

// 0 below 0, 1 above 1, the value otherwise (NaN passes through).
inline float Clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

extern template class Image<unsigned char>;
extern template class Image<unsigned short>;
extern template class Image<float>;
extern template class Image<bool>;
extern template class SingleChannelImage<unsigned char>;
extern template class SingleChannelImage<unsigned short>;
extern template class SingleChannelImage<float>;
extern template class SingleChannelImage<bool>;

}  // namespace pigmora
