// How the process keeps the memory it frees. Image buffers of tens of megabytes are made and
// dropped for every stage of every render; left to the allocator's defaults each one is mapped
// afresh and every page is faulted in again, which on virtual machines costs more than the
// work done on the pixels. Called once at the start of a program, before its threads start.
#pragma once

namespace pigmora {

// Freed blocks of up to 1 GiB stay with the process for the next allocation instead of going
// back to the system (glibc's mmap and trim thresholds); larger blocks are mapped as before.
void KeepFreedMemoryForReuse();

}  // namespace pigmora
