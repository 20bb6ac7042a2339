// A named shared-memory segment for bulk data, as one process sees it. An owner creates its
// segments under prefix + serverName + counter (counter 0 first, one more for each segment it
// makes; a name someone else holds is passed over for the next counter) and moves to a new
// name, removing the old one, each time mapSegment() is called again after `size` was raised.
// An opener maps the segment named `name`; pointing `name` elsewhere and calling mapSegment()
// again moves it. Openers never remove a name (the segment is its owner's); destroying an
// owner removes the name it held last.
// Segments are created owner-only with their pages reserved. One thread at a time.
#pragma once

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <cstdint>
#include <memory>
#include <string>

namespace pigmora {

class SharedBuffer {
public:
    // An owner; creates its first segment. Throws interprocess_exception.
    SharedBuffer(std::string prefix, std::string serverName, std::int32_t size);
    // An opener of the segment `segmentName`. Throws interprocess_exception.
    explicit SharedBuffer(std::string segmentName);
    // An opener that holds no name and maps nothing until `name` is set and mapSegment() runs.
    SharedBuffer() = default;
    ~SharedBuffer();
    SharedBuffer(const SharedBuffer&) = delete;
    SharedBuffer& operator=(const SharedBuffer&) = delete;

    void mapSegment();
    char* data() const { return region ? static_cast<char*>(region->get_address()) : nullptr; }
    std::size_t mappedSize() const { return region ? region->get_size() : 0; }

    std::string name;
    std::string prefix;
    std::int32_t size = 0;
    bool owner = false;
    std::string serverName;
    std::int32_t counter = 0;

private:
    std::shared_ptr<boost::interprocess::shared_memory_object> segment;
    std::shared_ptr<boost::interprocess::mapped_region> region;
};

}  // namespace pigmora
