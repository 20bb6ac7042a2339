// Walks over a rectangle of an image (or of a bare Rect) in a fixed order, reporting progress
// to a sink after every finished line: from + (to - from) * count / total, exactly `to` at
// the end of a complete walk, nothing for an empty rect. The rect must lie inside the image.
// Iterators point at the image and the sink, which must outlive the walk; one thread each.
//
//   it.BeginInRect(rect, &progress, 0, 1);
//   for (; it.IsValid(); it.Next()) use(it.Current());
#pragma once

#include <cstdint>

#include "image/Image.h"
#include "image/Progress.h"

namespace pigmora {

namespace detail {
// The shared walk state of every iterator: position, counters and the progress report.
struct WalkState {
    Rect rect;
    int x = 0;
    int y = 0;
    std::uint64_t count = 0;
    std::uint64_t total = 0;
    ProgressUpdateSink* sink = nullptr;
    double from = 0.0;
    double to = 1.0;

    void Start(const Rect& r, ProgressUpdateSink* s, double f, double t) {
        x = r.x0;
        y = r.y0;
        count = 0;
        total = std::uint64_t(r.Width()) * std::uint64_t(r.Height());
        sink = s;
        from = f;
        to = t;
    }
    void Report() const {
        if (sink)
            sink->Update(from + (to - from) * (double(count) / double(total)));
    }
};
}  // namespace detail

namespace detail {
// The operations every iterator interface offers; R is what Current gives.
template <typename R>
class WalkInterface {
public:
    virtual ~WalkInterface() = default;
    virtual void Begin(ProgressUpdateSink* sink, double from = 0.0, double to = 1.0) = 0;
    virtual void BeginInRect(const Rect& rect, ProgressUpdateSink* sink, double from = 0.0,
                             double to = 1.0) = 0;
    virtual void Next() = 0;
    virtual bool IsValid() const = 0;
    virtual bool IsAtRowStart() const = 0;
    virtual R Current() = 0;
    virtual int X() const = 0;
    virtual int Y() const = 0;
};
}  // namespace detail

template <typename T>
class Image<T>::IteratorInterface : public detail::WalkInterface<Pixel<T>&> {};

template <typename T>
class Image<T>::ConstIteratorInterface : public detail::WalkInterface<const Pixel<T>&> {};

template <typename T>
class SingleChannelImage<T>::IteratorInterface : public detail::WalkInterface<T*> {};

template <typename T>
class SingleChannelImage<T>::ConstIteratorInterface : public detail::WalkInterface<const T*> {};

namespace detail {
// The walk every image iterator shares: rows left to right (kColumns false) or columns top
// to bottom, with constant strides taken from the image at BeginInRect, so owned images and
// views of any row length walk alike.
template <typename Interface, typename ImageType, typename Element, bool kColumns>
class ImageWalk : public Interface {
public:
    void Begin(ProgressUpdateSink* sink, double from = 0.0, double to = 1.0) override {
        BeginInRect(image_->GetRect(), sink, from, to);
    }
    void BeginInRect(const Rect& rect, ProgressUpdateSink* sink, double from = 0.0,
                     double to = 1.0) override {
        w_.rect = rect;
        if (rect.IsEmpty()) {
            // Positioned past the end, so IsValid is false at once.
            w_.x = kColumns ? rect.x1 : rect.x0;
            w_.y = kColumns ? rect.y0 : rect.y1;
            return;
        }
        w_.Start(rect, sink, from, to);
        ptr_ = image_->PixelPointer(rect.x0, rect.y0);
        const std::ptrdiff_t along = image_->pixelStep, across = image_->rowStep;
        step_ = kColumns ? across : along;
        skip_ = kColumns ? along - across * rect.Height() : across - along * rect.Width();
    }
    void Next() override {
        ++w_.count;
        ptr_ += step_;
        if constexpr (kColumns) {
            if (++w_.y < w_.rect.y1)
                return;
            w_.y = w_.rect.y0;
            ++w_.x;
        } else {
            if (++w_.x < w_.rect.x1)
                return;
            w_.x = w_.rect.x0;
            ++w_.y;
        }
        ptr_ += skip_;
        w_.Report();
    }
    bool IsValid() const override { return kColumns ? w_.x < w_.rect.x1 : w_.y < w_.rect.y1; }
    bool IsAtRowStart() const override {
        return kColumns ? w_.y == w_.rect.y0 : w_.x == w_.rect.x0;
    }
    int X() const override { return w_.x; }
    int Y() const override { return w_.y; }

protected:
    explicit ImageWalk(ImageType& image) : image_(&image) {}
    // A pixel view held by a derived iterator points at the image; copies would not.
    ImageWalk(const ImageWalk&) = delete;
    ImageWalk& operator=(const ImageWalk&) = delete;

    ImageType* image_;
    WalkState w_;
    Element* ptr_ = nullptr;
    std::ptrdiff_t step_ = 0;
    std::ptrdiff_t skip_ = 0;
};
}  // namespace detail

template <typename T>
class Image<T>::LeftToRightTopToBottomIterator final
    : public detail::ImageWalk<typename Image<T>::IteratorInterface, Image<T>, T, false> {
public:
    explicit LeftToRightTopToBottomIterator(Image<T>& image)
        : detail::ImageWalk<IteratorInterface, Image<T>, T, false>(image),
          pixel_(image.format, image.Data()) {}
    Pixel<T>& Current() override {
        pixel_.values = this->ptr_;
        return pixel_;
    }

private:
    Pixel<T> pixel_;
};

template <typename T>
class Image<T>::TopToBottomLeftToRightIterator final
    : public detail::ImageWalk<typename Image<T>::IteratorInterface, Image<T>, T, true> {
public:
    explicit TopToBottomLeftToRightIterator(Image<T>& image)
        : detail::ImageWalk<IteratorInterface, Image<T>, T, true>(image),
          pixel_(image.format, image.Data()) {}
    Pixel<T>& Current() override {
        pixel_.values = this->ptr_;
        return pixel_;
    }

private:
    Pixel<T> pixel_;
};

template <typename T>
class Image<T>::LeftToRightTopToBottomConstIterator final
    : public detail::ImageWalk<typename Image<T>::ConstIteratorInterface, const Image<T>, const T,
                               false> {
public:
    explicit LeftToRightTopToBottomConstIterator(const Image<T>& image)
        : detail::ImageWalk<ConstIteratorInterface, const Image<T>, const T, false>(image),
          pixel_(image.format, image.Data()) {}
    const Pixel<T>& Current() override {
        pixel_.values = const_cast<T*>(this->ptr_);  // a read-only view
        return pixel_;
    }

private:
    Pixel<T> pixel_;
};

template <typename T>
class SingleChannelImage<T>::LeftToRightTopToBottomIterator final
    : public detail::ImageWalk<typename SingleChannelImage<T>::IteratorInterface,
                               SingleChannelImage<T>, T, false> {
public:
    explicit LeftToRightTopToBottomIterator(SingleChannelImage<T>& image)
        : detail::ImageWalk<IteratorInterface, SingleChannelImage<T>, T, false>(image) {}
    T* Current() override { return this->ptr_; }
};

template <typename T>
class SingleChannelImage<T>::LeftToRightTopToBottomConstIterator final
    : public detail::ImageWalk<typename SingleChannelImage<T>::ConstIteratorInterface,
                               const SingleChannelImage<T>, const T, false> {
public:
    explicit LeftToRightTopToBottomConstIterator(const SingleChannelImage<T>& image)
        : detail::ImageWalk<ConstIteratorInterface, const SingleChannelImage<T>, const T, false>(
              image) {}
    const T* Current() override { return this->ptr_; }
};

// Walks the points of a bare rect, left to right, top to bottom.
class RectIteratorInterface {
public:
    virtual ~RectIteratorInterface() = default;
    virtual void BeginInRect(const Rect& rect, ProgressUpdateSink* sink, double from = 0.0,
                             double to = 1.0) = 0;
    virtual void Next() = 0;
    virtual bool IsValid() const = 0;
    virtual bool IsAtRowStart() const = 0;
    virtual int X() const = 0;
    virtual int Y() const = 0;
};

class RectIteratorLeftToRightTopToBottom final : public RectIteratorInterface {
public:
    void BeginInRect(const Rect& rect, ProgressUpdateSink* sink, double from = 0.0,
                     double to = 1.0) override {
        valid_ = true;
        if (rect.IsEmpty()) {
            valid_ = false;
            return;
        }
        w_.rect = rect;
        w_.Start(rect, sink, from, to);
    }
    void Next() override {
        ++w_.count;
        ++w_.x;
        if (w_.x < w_.rect.x1)
            return;
        w_.x = w_.rect.x0;
        ++w_.y;
        if (w_.y >= w_.rect.y1)
            valid_ = false;
        w_.Report();
    }
    bool IsValid() const override { return valid_; }
    bool IsAtRowStart() const override { return w_.x == w_.rect.x0; }
    int X() const override { return w_.x; }
    int Y() const override { return w_.y; }

private:
    detail::WalkState w_;
    bool valid_ = false;
};

}  // namespace pigmora
