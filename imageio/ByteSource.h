// Random-access reading of a file's bytes for the decoders, from memory or from an open file
// descriptor. A file is read with pread in the decoders' own small buffers, so a large file
// is never held in memory whole, and a file that shrinks while it is read only looks
// truncated. Not thread-safe; the source must outlive the decoder reading it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pigmora {

class ByteSource {
public:
    virtual ~ByteSource();
    virtual std::uint64_t Size() const = 0;
    // Bytes read into buffer from offset: fewer than n at the end, 0 past it or on an error.
    virtual std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t n) = 0;
};

class MemoryByteSource final : public ByteSource {
public:
    MemoryByteSource(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override;

private:
    const unsigned char* data_;
    std::size_t size_;
};

// Reads through a descriptor it does not own.
class FileByteSource final : public ByteSource {
public:
    FileByteSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override;

private:
    int fd_;
    std::uint64_t size_;
};

}  // namespace pigmora
