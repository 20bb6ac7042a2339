/*
 * Holds the small steps under the link's queues and buffers: reserving a segment, turning a
 * steady-clock deadline into the wall-clock time Boost waits for, and packing names into message
 * fields and testing them. The functions keep no state between calls.
 */
#include "ipc/SharedMemoryNames.h"

#include <fcntl.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/interprocess/exceptions.hpp>
#include <cstring>

namespace pigmora {

namespace bip = boost::interprocess;

LinkDeadline DeadlineIn(int ms) {
    return LinkClock::now() + std::chrono::milliseconds(ms);
}

// Carries over the time left, not the clock value: 250 ms ahead becomes UTC now plus 250000
// microseconds, and a deadline already past becomes now.
boost::posix_time::ptime ToLibraryTime(LinkDeadline deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - LinkClock::now());
    return boost::posix_time::microsec_clock::universal_time() +
           boost::posix_time::microseconds(left.count() > 0 ? left.count() : 0);
}

bip::shared_memory_object CreateSegment(const std::string& name, std::size_t bytes) {
    bip::permissions ownerOnly(0600);
    // Stands outside the try: if the name exists this throws, and the segment of its other creator
    // must not be removed.
    bip::shared_memory_object segment(bip::create_only, name.c_str(), bip::read_write, ownerOnly);
    try {
        segment.truncate(bip::offset_t(bytes));
        // truncate() only sets the length; this call claims the pages, and it returns its error
        // number instead of setting errno.
        const int rc = ::posix_fallocate(segment.get_mapping_handle().handle, 0, off_t(bytes));
        if (rc != 0)
            throw bip::interprocess_exception(bip::error_info(rc));
    } catch (...) {
        bip::shared_memory_object::remove(name.c_str());
        throw;
    }
    return segment;
}

void RemoveSegmentName(const std::string& name) {
    bip::shared_memory_object::remove(name.c_str());
}

void CopyNameToField(const std::string& name, char* field) {
    std::memset(field, 0, kNameFieldBytes);
    std::memcpy(field, name.data(), std::min(name.size(), kNameFieldBytes - 1));
}

std::string NameFromField(const char* field) {
    std::size_t n = 0;
    while (n < kNameFieldBytes && field[n] != '\0')
        ++n;
    return std::string(field, n);
}

// Head "In7" accepts "In70" but not "In7" itself. Digits of a longer link name pass as well:
// "In712" fits both "In7" and "In71".
bool IsHeadAndDigits(const std::string& name, const std::string& head) {
    if (name.size() <= head.size() || name.compare(0, head.size(), head) != 0)
        return false;
    for (std::size_t i = head.size(); i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

}  // namespace pigmora
