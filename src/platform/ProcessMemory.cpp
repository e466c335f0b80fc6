#include "platform/ProcessMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace ProcessMemory {

void returnFreePages()
{
    malloc_trim(0);
}

namespace {

bool isZeroPage(const unsigned char *page, std::size_t pageSize)
{
    // A page is a whole number of words, and page-aligned.
    const auto *words = reinterpret_cast<const std::uint64_t *>(page);
    const std::size_t count = pageSize / sizeof(std::uint64_t);
    for (std::size_t i = 0; i < count; ++i) {
        if (words[i])
            return false;
    }
    return true;
}

} // namespace

std::size_t returnZeroPages(const void *data, std::size_t size)
{
    const long reported = sysconf(_SC_PAGESIZE);
    if (!data || reported <= 0)
        return 0;
    const auto pageSize = std::size_t(reported);
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // Only pages wholly inside the bytes: a partial page may hold someone else's data.
    const std::uintptr_t first = (begin + pageSize - 1) / pageSize * pageSize;
    const std::uintptr_t end = (begin + size) / pageSize * pageSize;
    std::size_t returned = 0;
    std::uintptr_t run = 0; // the start of the current run of zero pages, 0 when none
    const auto giveBack = [&](std::uintptr_t upTo) {
        if (run && upTo > run && madvise(reinterpret_cast<void *>(run), upTo - run, MADV_DONTNEED) == 0)
            returned += upTo - run;
        run = 0;
    };
    for (std::uintptr_t page = first; page < end; page += pageSize) {
        if (isZeroPage(reinterpret_cast<const unsigned char *>(page), pageSize)) {
            if (!run)
                run = page;
        } else {
            giveBack(page);
        }
    }
    giveBack(std::max(first, end));
    return returned;
}

} // namespace ProcessMemory
