/*
 * Creates, opens, moves and removes named shared-memory segments. Both constructors that take
 * arguments end in mapSegment(), which builds the new segment and mapping in locals and moves them
 * into the members last, so data() keeps its old view if an earlier step throws. The same call
 * serves later moves; the bytes of the old segment are not copied to the new one.
 */
#include "ipc/SharedBuffer.h"

#include <boost/interprocess/exceptions.hpp>

#include "ipc/SharedMemoryNames.h"

namespace pigmora {

namespace bip = boost::interprocess;

namespace {
// How many taken names an owner passes over before it gives up.
constexpr int kNameAttempts = 1000;
}  // namespace

SharedBuffer::SharedBuffer(std::string prefix_, std::string serverName_, std::int32_t size_)
    : prefix(std::move(prefix_)), size(size_), owner(true), serverName(std::move(serverName_)) {
    mapSegment();
}

SharedBuffer::SharedBuffer(std::string segmentName) : name(std::move(segmentName)) {
    mapSegment();
}

SharedBuffer::~SharedBuffer() {
    region.reset();
    if (segment && owner)
        RemoveSegmentName(name);
}

void SharedBuffer::mapSegment() {
    std::shared_ptr<bip::shared_memory_object> made;
    std::string madeName;
    if (owner) {
        // The counter moves on before the attempt, so a number is not tried twice. With prefix
        // "In", server name "7" and counter 0 the first name is "In70"; if that is taken, "In71"
        // follows.
        for (int attempt = 0;; ++attempt) {
            madeName = prefix + serverName + std::to_string(counter);
            ++counter;
            try {
                // At least one byte, since an empty segment cannot be mapped.
                made = std::make_shared<bip::shared_memory_object>(
                    CreateSegment(madeName, std::size_t(size > 0 ? size : 1)));
                break;
            } catch (const bip::interprocess_exception& e) {
                if (e.get_error_code() != bip::already_exists_error || attempt >= kNameAttempts)
                    throw;
            }
        }
    } else {
        made = std::make_shared<bip::shared_memory_object>(bip::open_only, name.c_str(),
                                                           bip::read_write);
        madeName = name;
    }
    bip::offset_t bytes = 0;
    // Nothing is thrown here: the old mapping stays, so data() is null if nothing was mapped
    // before.
    if (!made->get_size(bytes) || bytes <= 0) {
        if (owner)
            RemoveSegmentName(madeName);
        return;
    }
    std::shared_ptr<bip::mapped_region> mapped;
    try {
        mapped = std::make_shared<bip::mapped_region>(*made, bip::read_write);
    } catch (...) {
        if (owner)
            RemoveSegmentName(madeName);
        throw;
    }
    // The old segment goes only once the new one is in place, so a failure keeps it usable.
    if (owner && segment && name != madeName)
        RemoveSegmentName(name);
    name = madeName;
    region = std::move(mapped);
    segment = std::move(made);
}

}  // namespace pigmora
