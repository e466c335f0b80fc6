// The process's own memory.
#pragma once

#include <cstddef>

namespace ProcessMemory {

// Hands the allocator's free pages back to the system (glibc keeps them after a burst of
// allocations, such as the views of an opened panel).
void returnFreePages();

// Hands back the whole pages of `size` bytes at `data` that hold only zeros: they read as zeros
// again until written, without memory of their own. For private memory the process allocated
// (a picture's pixels); the bytes read the same before and after. The number of bytes given back.
std::size_t returnZeroPages(const void *data, std::size_t size);

} // namespace ProcessMemory
