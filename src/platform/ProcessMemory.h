// The process's own memory.
#pragma once

namespace ProcessMemory {

// Hands the allocator's free pages back to the system (glibc keeps them after a burst of
// allocations, such as the views of an opened panel).
void returnFreePages();

} // namespace ProcessMemory
