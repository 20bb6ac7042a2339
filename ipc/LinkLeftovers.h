// What links of ended runs left in /dev/shm, and its removal. A link's names carry what made
// them: the queues "kvipcreq"/"kvipcrsp" + link name + the creating process's id (each with its
// mutex and condition), the parameter segments "SetParams"/"GetParams" + the plug-in's process
// id + a counter, and the application's segments "OutData", "CCOutBuffer", "CCInBuffer", "In"
// and "MaskBuffer" + link name + a counter. A link name is 0..32767; names and ids are both
// decimal, so a name may be read in several ways, and a reading counts only when its process
// runs and maps the name (an id reused by another process holds nothing of ours). A link runs
// while such a process holds one of its queues. Removed are:
// - queues and application segments of which no reading is of a running link;
// - parameter segments of which no reading's process holds them.
// Only names of the current user are touched, none younger than kYoungNameMs (a name being
// made right now may not be mapped yet), and none of another form. Safe from any process at
// any time; never fails.
#pragma once

#include <string>
#include <vector>

namespace pigmora {

constexpr int kYoungNameMs = 2000;

// Removes the leftovers of every ended link except `ownLink` (the caller's, which it handles
// itself); returns the names removed.
std::vector<std::string> RemoveLeftLinkNames(const std::string& ownLink = {});

// After this process found the other end of link `link` gone: removes the application
// segments of that link whatever their age, unless another running link may own the name.
std::vector<std::string> RemoveSegmentsOfEndedLink(const std::string& link);

// Whether process `pid` has ended (or never was); a process that cannot be looked at counts
// as running. Looked at through a process descriptor, never a bare id test.
bool ProcessIsGone(int pid);

}  // namespace pigmora
