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

template <typename T>
class Image<T>::IteratorInterface {
public:
    virtual ~IteratorInterface() = default;
    virtual void Begin(ProgressUpdateSink* sink, double from = 0.0, double to = 1.0) = 0;
    virtual void BeginInRect(const Rect& rect, ProgressUpdateSink* sink, double from = 0.0,
                             double to = 1.0) = 0;
    virtual void Next() = 0;
    virtual bool IsValid() const = 0;
    virtual bool IsAtRowStart() const = 0;
    virtual Pixel<T>& Current() = 0;
    virtual int X() const = 0;
    virtual int Y() const = 0;
};

template <typename T>
class Image<T>::LeftToRightTopToBottomIterator final : public Image<T>::IteratorInterface {
public:
    explicit LeftToRightTopToBottomIterator(Image<T>& image)
        : image_(&image), pixel_(image.format, image.Data()) {}
    // The pixel view points into the image; a copy would hold a value instead.
    LeftToRightTopToBottomIterator(const LeftToRightTopToBottomIterator&) = delete;
    LeftToRightTopToBottomIterator& operator=(const LeftToRightTopToBottomIterator&) = delete;

    void Begin(ProgressUpdateSink* sink, double from = 0.0, double to = 1.0) override {
        BeginInRect(image_->GetRect(), sink, from, to);
    }
    void BeginInRect(const Rect& rect, ProgressUpdateSink* sink, double from = 0.0,
                     double to = 1.0) override {
        w_.rect = rect;
        if (rect.IsEmpty()) {
            w_.x = rect.x0;
            w_.y = rect.y1;
            return;
        }
        w_.Start(rect, sink, from, to);
        pixel_.values = image_->PixelPointer(rect.x0, rect.y0);
        step_ = image_->pixelStep;
        skip_ = image_->rowStep - std::ptrdiff_t(image_->pixelStep) * rect.Width();
    }
    void Next() override {
        ++w_.x;
        ++w_.count;
        pixel_.values += step_;
        if (w_.x < w_.rect.x1)
            return;
        w_.x = w_.rect.x0;
        ++w_.y;
        pixel_.values += skip_;
        w_.Report();
    }
    bool IsValid() const override { return w_.y < w_.rect.y1; }
    bool IsAtRowStart() const override { return w_.x == w_.rect.x0; }
    Pixel<T>& Current() override { return pixel_; }
    int X() const override { return w_.x; }
    int Y() const override { return w_.y; }

private:
    Image<T>* image_;
    detail::WalkState w_;
    Pixel<T> pixel_;
    std::ptrdiff_t step_ = 0;
    std::ptrdiff_t skip_ = 0;
};

template <typename T>
class Image<T>::TopToBottomLeftToRightIterator final : public Image<T>::IteratorInterface {
public:
    explicit TopToBottomLeftToRightIterator(Image<T>& image)
        : image_(&image), pixel_(image.format, image.Data()) {}
    // The pixel view points into the image; a copy would hold a value instead.
    TopToBottomLeftToRightIterator(const TopToBottomLeftToRightIterator&) = delete;
    TopToBottomLeftToRightIterator& operator=(const TopToBottomLeftToRightIterator&) = delete;

    void Begin(ProgressUpdateSink* sink, double from = 0.0, double to = 1.0) override {
        BeginInRect(image_->GetRect(), sink, from, to);
    }
    void BeginInRect(const Rect& rect, ProgressUpdateSink* sink, double from = 0.0,
                     double to = 1.0) override {
        w_.rect = rect;
        if (rect.IsEmpty()) {
            // A column walk is over once x reaches x1.
            w_.x = rect.x1;
            w_.y = rect.y0;
            return;
        }
        w_.Start(rect, sink, from, to);
        pixel_.values = image_->PixelPointer(rect.x0, rect.y0);
        step_ = image_->rowStep;
        skip_ = image_->pixelStep - std::ptrdiff_t(image_->rowStep) * rect.Height();
    }
    void Next() override {
        ++w_.y;
        ++w_.count;
        pixel_.values += step_;
        if (w_.y < w_.rect.y1)
            return;
        w_.y = w_.rect.y0;
        ++w_.x;
        pixel_.values += skip_;
        w_.Report();
    }
    bool IsValid() const override { return w_.x < w_.rect.x1; }
    bool IsAtRowStart() const override { return w_.y == w_.rect.y0; }
    Pixel<T>& Current() override { return pixel_; }
    int X() const override { return w_.x; }
    int Y() const override { return w_.y; }

private:
    Image<T>* image_;
    detail::WalkState w_;
    Pixel<T> pixel_;
    std::ptrdiff_t step_ = 0;
    std::ptrdiff_t skip_ = 0;
};

template <typename T>
class Image<T>::ConstIteratorInterface {
public:
    virtual ~ConstIteratorInterface() = default;
    virtual void Begin(ProgressUpdateSink* sink, double from = 0.0, double to = 1.0) = 0;
    virtual void BeginInRect(const Rect& rect, ProgressUpdateSink* sink, double from = 0.0,
                             double to = 1.0) = 0;
    virtual void Next() = 0;
    virtual bool IsValid() const = 0;
    virtual bool IsAtRowStart() const = 0;
    virtual const Pixel<T>& Current() const = 0;
    virtual int X() const = 0;
    virtual int Y() const = 0;
};

template <typename T>
class Image<T>::LeftToRightTopToBottomConstIterator final
    : public Image<T>::ConstIteratorInterface {
public:
    explicit LeftToRightTopToBottomConstIterator(const Image<T>& image)
        : image_(&image), pixel_(image.format, image.Data()) {}
    // The pixel view points into the image; a copy would hold a value instead.
    LeftToRightTopToBottomConstIterator(const LeftToRightTopToBottomConstIterator&) = delete;
    LeftToRightTopToBottomConstIterator& operator=(const LeftToRightTopToBottomConstIterator&) =
        delete;

    void Begin(ProgressUpdateSink* sink, double from = 0.0, double to = 1.0) override {
        BeginInRect(image_->GetRect(), sink, from, to);
    }
    void BeginInRect(const Rect& rect, ProgressUpdateSink* sink, double from = 0.0,
                     double to = 1.0) override {
        valid_ = true;
        if (rect.IsEmpty()) {
            valid_ = false;
            return;
        }
        w_.rect = rect;
        w_.Start(rect, sink, from, to);
        pixel_.values = image_->PixelPointer(rect.x0, rect.y0);
        step_ = image_->pixelStep;
        skip_ = image_->rowStep - std::ptrdiff_t(image_->pixelStep) * rect.Width();
    }
    void Next() override {
        ++w_.x;
        ++w_.count;
        pixel_.values += step_;
        if (w_.x < w_.rect.x1)
            return;
        w_.x = w_.rect.x0;
        ++w_.y;
        pixel_.values += skip_;
        if (w_.y >= w_.rect.y1)
            valid_ = false;
        w_.Report();
    }
    bool IsValid() const override { return valid_; }
    bool IsAtRowStart() const override { return w_.x == w_.rect.x0; }
    const Pixel<T>& Current() const override { return pixel_; }
    int X() const override { return w_.x; }
    int Y() const override { return w_.y; }

private:
    const Image<T>* image_;
    detail::WalkState w_;
    Pixel<T> pixel_;  // a view; never written through
    std::ptrdiff_t step_ = 0;
    std::ptrdiff_t skip_ = 0;
    bool valid_ = false;
};

template <typename T>
class SingleChannelImage<T>::IteratorInterface {
public:
    virtual ~IteratorInterface() = default;
    virtual void Begin(ProgressUpdateSink* sink, double from = 0.0, double to = 1.0) = 0;
    virtual void BeginInRect(const Rect& rect, ProgressUpdateSink* sink, double from = 0.0,
                             double to = 1.0) = 0;
    virtual void Next() = 0;
    virtual bool IsValid() const = 0;
    virtual bool IsAtRowStart() const = 0;
    virtual T* Current() = 0;
    virtual int X() const = 0;
    virtual int Y() const = 0;
};

template <typename T>
class SingleChannelImage<T>::LeftToRightTopToBottomIterator final
    : public SingleChannelImage<T>::IteratorInterface {
public:
    explicit LeftToRightTopToBottomIterator(SingleChannelImage<T>& image) : image_(&image) {}

    void Begin(ProgressUpdateSink* sink, double from = 0.0, double to = 1.0) override {
        BeginInRect(image_->GetRect(), sink, from, to);
    }
    void BeginInRect(const Rect& rect, ProgressUpdateSink* sink, double from = 0.0,
                     double to = 1.0) override {
        w_.rect = rect;
        if (rect.IsEmpty()) {
            w_.x = rect.x0;
            w_.y = rect.y1;
            return;
        }
        w_.Start(rect, sink, from, to);
        value_ = image_->PixelPointer(rect.x0, rect.y0);
        step_ = image_->pixelStep;
        skip_ = image_->rowStep - std::ptrdiff_t(image_->pixelStep) * rect.Width();
    }
    void Next() override {
        ++w_.x;
        ++w_.count;
        value_ += step_;
        if (w_.x < w_.rect.x1)
            return;
        w_.x = w_.rect.x0;
        ++w_.y;
        value_ += skip_;
        w_.Report();
    }
    bool IsValid() const override { return w_.y < w_.rect.y1; }
    bool IsAtRowStart() const override { return w_.x == w_.rect.x0; }
    T* Current() override { return value_; }
    int X() const override { return w_.x; }
    int Y() const override { return w_.y; }

private:
    SingleChannelImage<T>* image_;
    detail::WalkState w_;
    T* value_ = nullptr;
    std::ptrdiff_t step_ = 0;
    std::ptrdiff_t skip_ = 0;
};

template <typename T>
class SingleChannelImage<T>::ConstIteratorInterface {
public:
    virtual ~ConstIteratorInterface() = default;
    virtual void Begin(ProgressUpdateSink* sink, double from = 0.0, double to = 1.0) = 0;
    virtual void BeginInRect(const Rect& rect, ProgressUpdateSink* sink, double from = 0.0,
                             double to = 1.0) = 0;
    virtual void Next() = 0;
    virtual bool IsValid() const = 0;
    virtual bool IsAtRowStart() const = 0;
    virtual const T* Current() const = 0;
    virtual int X() const = 0;
    virtual int Y() const = 0;
};

template <typename T>
class SingleChannelImage<T>::LeftToRightTopToBottomConstIterator final
    : public SingleChannelImage<T>::ConstIteratorInterface {
public:
    explicit LeftToRightTopToBottomConstIterator(const SingleChannelImage<T>& image)
        : image_(&image) {}

    void Begin(ProgressUpdateSink* sink, double from = 0.0, double to = 1.0) override {
        BeginInRect(image_->GetRect(), sink, from, to);
    }
    void BeginInRect(const Rect& rect, ProgressUpdateSink* sink, double from = 0.0,
                     double to = 1.0) override {
        valid_ = true;
        if (rect.IsEmpty()) {
            valid_ = false;
            return;
        }
        w_.rect = rect;
        w_.Start(rect, sink, from, to);
        value_ = image_->PixelPointer(rect.x0, rect.y0);
        step_ = image_->pixelStep;
        skip_ = image_->rowStep - std::ptrdiff_t(image_->pixelStep) * rect.Width();
    }
    void Next() override {
        ++w_.x;
        ++w_.count;
        value_ += step_;
        if (w_.x < w_.rect.x1)
            return;
        w_.x = w_.rect.x0;
        ++w_.y;
        value_ += skip_;
        if (w_.y >= w_.rect.y1)
            valid_ = false;
        w_.Report();
    }
    bool IsValid() const override { return valid_; }
    bool IsAtRowStart() const override { return w_.x == w_.rect.x0; }
    const T* Current() const override { return value_; }
    int X() const override { return w_.x; }
    int Y() const override { return w_.y; }

private:
    const SingleChannelImage<T>* image_;
    detail::WalkState w_;
    const T* value_ = nullptr;
    std::ptrdiff_t step_ = 0;
    std::ptrdiff_t skip_ = 0;
    bool valid_ = false;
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
