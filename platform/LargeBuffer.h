// Uninitialised memory for a large working buffer that is filled once and dropped, held in
// huge pages where the system grants them: on virtual machines the first touch of each small
// page costs more than the work that fills it, and a fresh buffer of tens of megabytes is
// touched a page at a time. Its contents start undefined; no reuse across buffers.
#pragma once

#include <cstddef>
#include <memory>

namespace pigmora {

// Asks for huge pages over the whole huge pages that lie inside bytes from data; a hint only.
void AdviseHugePages(void* data, std::size_t bytes);

class LargeBuffer {
public:
    LargeBuffer() = default;
    // At least `bytes` bytes; throws std::bad_alloc.
    explicit LargeBuffer(std::size_t bytes);

    unsigned char* Data() const { return data_.get(); }
    std::size_t Size() const { return size_; }

private:
    struct Free {
        void operator()(unsigned char* p) const;
    };
    std::unique_ptr<unsigned char, Free> data_;
    std::size_t size_ = 0;
};

}  // namespace pigmora
