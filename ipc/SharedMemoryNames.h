// Helpers shared by the queues and the buffers of the link: segment creation (owner-only,
// with its storage reserved up front so a full /dev/shm fails here and not later by SIGBUS),
// removal that never fails, deadlines on the steady clock turned into the absolute times the
// interprocess locks take, and the 32-byte name fields of the messages.
#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <chrono>
#include <cstddef>
#include <string>

namespace pigmora {

using LinkClock = std::chrono::steady_clock;
using LinkDeadline = LinkClock::time_point;

// The deadline `ms` milliseconds from now.
LinkDeadline DeadlineIn(int ms);
// The absolute UTC time of the interprocess library that lies as far ahead as the deadline.
boost::posix_time::ptime ToLibraryTime(LinkDeadline deadline);

// Creates the segment `name` (create-only, 0600) of `bytes` bytes with its pages reserved.
// Throws interprocess_exception (already exists, no space, ...); nothing is left on failure.
boost::interprocess::shared_memory_object CreateSegment(const std::string& name, std::size_t bytes);
// Removes a shared memory name; a missing name is no error.
void RemoveSegmentName(const std::string& name);

// A name travels in a zero-filled 32-byte field; names longer than 31 characters are cut so
// that the field always ends with a zero byte.
constexpr std::size_t kNameFieldBytes = 32;
void CopyNameToField(const std::string& name, char* field);
// The characters up to the first zero byte, at most the whole field.
std::string NameFromField(const char* field);

// Whether `name` is `head` followed by one or more decimal digits: the form of the segments a
// peer names in a message, checked before such a name is opened.
bool IsHeadAndDigits(const std::string& name, const std::string& head);

}  // namespace pigmora
